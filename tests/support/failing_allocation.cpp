/*
 * Stands in for malloc and realloc through the linker's wrapping, so that a test can make one
 * request of an exact size fail or count the mallocs of a size. Requests are matched against
 * atomic variables that the test arms, and otherwise go on to the real allocator.
 */
#include "failing_allocation.h"

#include <atomic>

extern "C" void* __real_malloc(std::size_t size);
extern "C" void* __real_realloc(void* block, std::size_t size);

namespace {

constexpr std::size_t unarmed = static_cast<std::size_t>(-1);
std::atomic<std::size_t> failing_malloc{unarmed};
std::atomic<std::size_t> failing_realloc{unarmed};
std::atomic<std::size_t> counted_size{unarmed};
std::atomic<std::size_t> counted_calls{0};

// True once for the armed size, which is then disarmed.
bool take(std::atomic<std::size_t>& armed, std::size_t size) {
  // A copy, because a failed exchange overwrites it.
  std::size_t expected = size;
  // The plain load turns away most sizes cheaply; the exchange then lets just one of several
  // competing threads take the failure.
  return size != unarmed && armed.load(std::memory_order_relaxed) == size &&
         armed.compare_exchange_strong(expected, unarmed);
}

}  // namespace

extern "C" void* __wrap_malloc(std::size_t size) {
  // Counted before the failure check, so a malloc made to fail counts as well.
  if (size == counted_size.load(std::memory_order_relaxed)) counted_calls.fetch_add(1);
  return take(failing_malloc, size) ? nullptr : __real_malloc(size);
}

extern "C" void* __wrap_realloc(void* block, std::size_t size) {
  return take(failing_realloc, size) ? nullptr : __real_realloc(block, size);
}

namespace cadenza::test_support {

void fail_next_malloc_of(std::size_t size) { failing_malloc.store(size); }
void fail_next_realloc_to(std::size_t size) { failing_realloc.store(size); }
bool malloc_failure_pending() { return failing_malloc.load() != unarmed; }
bool realloc_failure_pending() { return failing_realloc.load() != unarmed; }

void count_mallocs_of(std::size_t size) {
  // Stops matching the old size before the counter is reset.
  counted_size.store(unarmed);
  counted_calls.store(0);
  counted_size.store(size);
}
std::size_t counted_mallocs() { return counted_calls.load(); }

}  // namespace cadenza::test_support
