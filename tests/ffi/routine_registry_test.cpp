// The routine registry under load: closures made on one thread, which grow the table past
// many capacities, while other threads find every closure made so far.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include "interop/nx_routine.h"
#include "interop/routine_registry.h"

namespace cadenza::interop {
namespace {

// Three finders look up, as fast as they can, the addresses made so far and one address
// that never is, while the maker's closures rehash the table over and over: every find
// answers the address's own routine object, or null for the stranger.
TEST(RoutineRegistryStress, FindsAnswerRightWhileMakesRehashTheTable) {
  constexpr int32_t count = 40000;
  constexpr int finders = 3;
  static const int32_t stranger = 0;  // an address no closure has
  std::vector<std::atomic<void*>> addresses(count);
  std::vector<std::atomic<const runtime::Routine*>> routines(count);
  std::atomic<int32_t> made{0};
  std::atomic<int32_t> wrong{0};
  std::latch start(finders + 1);
  std::vector<std::thread> threads;
  for (int f = 0; f < finders; ++f) {
    threads.emplace_back([&, f] {
      start.arrive_and_wait();
      for (uint32_t k = static_cast<uint32_t>(f);; k = k * 1103515245u + 12345u) {
        const int32_t n = made.load(std::memory_order_acquire);
        if (n == count) break;
        if (RoutineRegistry::instance().find(const_cast<int32_t*>(&stranger)) != nullptr) ++wrong;
        if (n > 0) {
          const auto i = static_cast<std::size_t>(k % static_cast<uint32_t>(n));
          const runtime::Routine* expected = routines[i].load(std::memory_order_relaxed);
          if (RoutineRegistry::instance().find(addresses[i].load(std::memory_order_relaxed)).get() != expected) ++wrong;
        }
      }
    });
  }
  std::vector<Ref<NX_ROUTINE>> closures;
  closures.reserve(count);
  start.arrive_and_wait();
  for (int32_t i = 0; i < count; ++i) {
    auto r = runtime::make_function<int32_t, int32_t>([i](int32_t v) { return v + i; });
    closures.push_back(runtime::make_ref<NX_ROUTINE>());
    closures.back()->make(r);
    const auto at = static_cast<std::size_t>(i);
    addresses[at].store(closures.back()->c_pointer(), std::memory_order_relaxed);
    routines[at].store(r.get(), std::memory_order_relaxed);
    made.store(i + 1, std::memory_order_release);
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GE(RoutineRegistry::instance().size(), static_cast<std::size_t>(count));
}

}  // namespace
}  // namespace cadenza::interop
