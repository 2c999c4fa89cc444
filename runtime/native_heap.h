#pragma once
// The C library allocator as the interop library uses it for blocks it owns, with a count
// of the blocks still held, so that ownership can be checked.

#include <cstddef>
#include <cstdint>

namespace cadenza::runtime {

void* native_calloc(std::size_t count, std::size_t size) noexcept;
void* native_malloc(std::size_t size) noexcept;
void native_free(void* block) noexcept;

// Blocks from native_calloc / native_malloc not yet given to native_free.
int32_t live_native_blocks() noexcept;

// The C library's malloc for blocks the system cannot go on without (libffi's records of a
// call or closure): a refused allocation ends the process with "No more memory".
void* malloc_or_fatal(std::size_t size) noexcept;

// Keeps `block` reachable until exit: memory that native code may hold for the whole run
// (closures, argument blocks whose address was handed out). Thread-safe.
void keep_for_run(void* block);

// Deleter of a block from the C library's malloc, for smart pointers that own one.
struct FreeWithC {
  void operator()(void* block) const noexcept;
};

}  // namespace cadenza::runtime
