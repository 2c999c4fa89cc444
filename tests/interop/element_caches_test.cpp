// The process-wide element caches: entries kept at their own index, pairs published so
// that a reader never sees half of one, and the wrapper class of each element type kept
// apart from every other's.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "interop/basic_pointers.h"
#include "interop/element_caches.h"
#include "interop/nx_pointer_pointer.h"

namespace cadenza::interop {
namespace {

// An entry holds the value put at its index, and only there; every other entry stays -1.
TEST(ElementCacheEntries, APutValueIsFoundAtItsOwnIndexAlone) {
  auto cache = std::make_unique<ElementCache>();
  cache->put(3, 77);
  cache->put(9998, 0);
  EXPECT_EQ(cache->get(3), 77);
  EXPECT_EQ(cache->get(9998), 0);
  EXPECT_EQ(cache->get(77), -1);
  EXPECT_EQ(cache->get(0), -1);
  EXPECT_EQ(cache->get(9999), -1);
}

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

// Slots of addresses of two element types, read alternately in one process: each hands out
// pointers of the class that wraps its own element type, whichever was resolved first.
TEST(PointerWrapperCache, EachElementTypeKeepsItsOwnWrapperClass) {
  alignas(4) unsigned char target[8] = {};
  void* slots[2] = {target, target + 4};
  auto integers = pointer_from<NX_POINTER_POINTER<int32_t>>(slots, 2);
  auto bytes = pointer_from<NX_POINTER_POINTER<uint8_t>>(slots, 2);
  auto strings = pointer_from<NX_POINTER_POINTER<NX_INTEGER_8_POINTER>>(slots, 2);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(&integers->i_th(1)->dynamic_type(), &NX_INTEGER_32_POINTER::static_type());
    EXPECT_EQ(&bytes->i_th(1)->dynamic_type(), &NX_NATURAL_8_POINTER::static_type());
    EXPECT_EQ(strings->i_th(0)->dynamic_type().name(), "NX_POINTER_POINTER [INTEGER_8]");
    EXPECT_EQ(bytes->i_th(0)->c_pointer(), static_cast<void*>(target));
  }
  EXPECT_EQ(integers->element_type_id(), NX_INTEGER_32_POINTER::static_type().id());
  EXPECT_EQ(bytes->element_type_id(), NX_NATURAL_8_POINTER::static_type().id());
  // A pointer-to-pointer class made through reflection resolves from the same cache.
  auto made = runtime::ref_cast<NX_POINTER>(NX_POINTER_POINTER<uint8_t>::static_type().create());
  made->make_from_pointer(slots);
  EXPECT_EQ(&runtime::ref_cast<NX_POINTER_POINTER<uint8_t>>(made)->i_th(1)->dynamic_type(),
            &NX_NATURAL_8_POINTER::static_type());
}

}  // namespace
}  // namespace cadenza::interop
