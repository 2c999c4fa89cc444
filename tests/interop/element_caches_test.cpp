// The process-wide element caches: pairs published so that a reader never sees half of
// one, and the wrapper class of each element type kept apart from every other's.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include "interop/element_caches.h"

namespace cadenza::interop {
namespace {

// Readers that find a pair's first entry set also find its second, at least as new, while
// a writer publishes pairs over and over, each time with larger values.
TEST(ElementCachePairs, AReaderThatSeesTheFirstEntrySeesTheSecond) {
  auto cache = std::make_unique<ElementCache>();
  constexpr int32_t pairs = 64;
  constexpr int32_t rounds = 20000;
  constexpr int readers = 3;
  std::atomic<int32_t> writing{0};  // the pair being written, so that readers look there
  std::atomic<int32_t> halves{0};
  std::atomic<bool> done{false};
  std::latch start(readers + 1);
  std::vector<std::thread> threads;
  for (int r = 0; r < readers; ++r) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      while (!done.load(std::memory_order_relaxed)) {
        const auto [first, second] = cache->get_pair(2 * writing.load(std::memory_order_relaxed));
        // The second entry may be newer than the first (the writer went on), never older.
        if (first != -1 && second < first + 1) halves.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  start.arrive_and_wait();
  for (int32_t round = 0; round < rounds; ++round) {
    for (int32_t k = 0; k < pairs; ++k) {
      writing.store(k, std::memory_order_relaxed);
      const int32_t first = 2 * (round * pairs + k);
      cache->put_pair(2 * k, first, first + 1);
    }
  }
  done = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(halves.load(), 0) << "a reader saw a first entry without its second";
}

}  // namespace
}  // namespace cadenza::interop
