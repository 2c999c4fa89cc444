/*
 * Replaces global operator new and delete with malloc and free, while one shared atomic countdown
 * picks the allocation that throws.
 */
#include "failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr int unarmed = -1;
std::atomic<int> calls_before_failure{unarmed};

// True for the armed call, which then disarms.
bool take() {
  int left = calls_before_failure.load(std::memory_order_relaxed);
  // With 2 stored, successive calls see 2, 1 and 0; the third fails and leaves -1, which is
  // unarmed. A failed exchange reloads left, so racing threads each claim their own count.
  while (left != unarmed) {
    if (calls_before_failure.compare_exchange_weak(left, left - 1)) return left == 0;
  }
  return false;
}

}  // namespace

void* operator new(std::size_t size) {
  if (take()) throw std::bad_alloc();
  // malloc(0) may return null, which would read as exhaustion here.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace cadenza::test_support {

void fail_new_after(int skipped) { calls_before_failure.store(skipped); }
bool new_failure_pending() { return calls_before_failure.load() != unarmed; }

}  // namespace cadenza::test_support
