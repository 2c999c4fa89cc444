/*
 * Wraps the C allocator in two ways: the native_* functions count the blocks still held, while
 * malloc_or_fatal and FreeWithC bypass the count. A block must go back through the side it came
 * from, or live_native_blocks drifts.
 */
#include "runtime/native_heap.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "runtime/exceptions.h"

namespace cadenza::runtime {

namespace {
std::atomic<int32_t> live{0};

void* counted(void* block) noexcept {
  // A refused allocation is not counted, which matches native_free ignoring null.
  if (block) live.fetch_add(1, std::memory_order_relaxed);
  return block;
}
}  // namespace

void* native_calloc(std::size_t count, std::size_t size) noexcept { return counted(std::calloc(count, size)); }
void* native_malloc(std::size_t size) noexcept { return counted(std::malloc(size)); }

void native_free(void* block) noexcept {
  if (!block) return;
  live.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

int32_t live_native_blocks() noexcept { return live.load(std::memory_order_relaxed); }

void* malloc_or_fatal(std::size_t size) noexcept {
  void* block = std::malloc(size);
  if (!block) fatal("No more memory");
  return block;
}

void keep_for_run(void* block) {
  static std::mutex lock;
  static auto* blocks = new std::vector<void*>();  // never destroyed: it keeps them reachable
  std::lock_guard guard(lock);
  // Entries are not checked for duplicates and none is ever removed.
  blocks->push_back(block);
}

void FreeWithC::operator()(void* block) const noexcept { std::free(block); }

}  // namespace cadenza::runtime
