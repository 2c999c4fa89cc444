#pragma once
// Allocation failures on demand. The test binary is linked with --wrap for malloc and
// realloc, so every call from the system's own code (the C library bindings included)
// passes through here; an armed size makes the next call of exactly that size fail once,
// and a counted size has its calls counted, even those that glibc answers with an address
// it gave before.

#include <cstddef>

namespace cadenza::test_support {

// The next malloc (realloc) of exactly `size` bytes returns null.
void fail_next_malloc_of(std::size_t size);
void fail_next_realloc_to(std::size_t size);
// Whether an armed failure has not happened yet.
bool malloc_failure_pending();
bool realloc_failure_pending();

// Starts counting the malloc calls of exactly `size` bytes, from 0 (one size at a time).
void count_mallocs_of(std::size_t size);
// The calls of the counted size since count_mallocs_of.
std::size_t counted_mallocs();

}  // namespace cadenza::test_support
