// Reference-counted objects: Ref ownership, the single dispose, ref_cast.

#include "runtime/object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "runtime/type_info.h"

namespace cadenza::runtime {
namespace {

// Counts its disposals and destructions in a record that outlives it, and checks that
// dispose still sees the object whole.
struct Tally {
  std::atomic<int> disposed{0};
  std::atomic<int> destroyed{0};
  std::atomic<int> disposed_before_destroyed{0};
};

class Probe : public Object {
 public:
  explicit Probe(Tally& tally, int payload = 7) : tally_(tally), payload_(payload) {}
  ~Probe() override {
    if (tally_.disposed.load() == 1) tally_.disposed_before_destroyed.fetch_add(1);
    tally_.destroyed.fetch_add(1);
  }
  int payload() const { return payload_; }

 protected:
  void dispose() noexcept override {
    EXPECT_EQ(payload_, 7);
    tally_.disposed.fetch_add(1);
  }

 private:
  Tally& tally_;
  int payload_;
};

class SubProbe final : public Probe {
 public:
  using Probe::Probe;
};

class Unrelated final : public Object {};

TEST(Object, LastReferenceDisposesOnceThenDeletes) {
  Tally tally;
  {
    Ref<Probe> a = make_ref<Probe>(tally);
    EXPECT_EQ(a->reference_count(), 1);
    {
      Ref<Probe> b = a;
      Ref<Object> c = b;  // a converted reference shares the one count
      EXPECT_EQ(a->reference_count(), 3);
      EXPECT_TRUE(c == a);
    }
    EXPECT_EQ(a->reference_count(), 1);
    EXPECT_EQ(tally.disposed, 0);
  }
  EXPECT_EQ(tally.disposed, 1);
  EXPECT_EQ(tally.destroyed, 1);
  EXPECT_EQ(tally.disposed_before_destroyed, 1);
}

TEST(Object, AssignmentAndMoveTransferOwnership) {
  Tally first, second;
  Ref<Probe> a = make_ref<Probe>(first);
  Ref<Probe> b = make_ref<Probe>(second);

  a = a;  // self-assignment keeps the object
  EXPECT_EQ(a->reference_count(), 1);
  EXPECT_EQ(first.disposed, 0);

  a = b;  // the first object loses its only reference
  EXPECT_EQ(first.disposed, 1);
  EXPECT_EQ(b->reference_count(), 2);

  Ref<Probe> c = std::move(b);  // a move does not touch the count
  EXPECT_FALSE(b);
  EXPECT_EQ(c->reference_count(), 2);

  Ref<Object> d = std::move(c);  // nor does a converting move
  EXPECT_FALSE(c);
  EXPECT_EQ(d->reference_count(), 2);

  a = nullptr;
  d = Ref<Object>();
  EXPECT_EQ(second.disposed, 1);
  EXPECT_EQ(second.destroyed, 1);
}

TEST(Object, DetachKeepsTheReferenceAliveUntilReleased) {
  Tally tally;
  Ref<Probe> a = make_ref<Probe>(tally);
  Probe* raw = a.detach();
  EXPECT_FALSE(a);
  EXPECT_EQ(raw->reference_count(), 1);
  EXPECT_EQ(tally.disposed, 0);

  // A new reference from a raw pointer adds to the count.
  Ref<Probe> again = ref_from_this(raw);
  EXPECT_EQ(raw->reference_count(), 2);
  raw->release();
  EXPECT_EQ(tally.disposed, 0);
  again = nullptr;
  EXPECT_EQ(tally.disposed, 1);
}

TEST(Object, ConcurrentCopiesDisposeExactlyOnce) {
  // Threads copy and drop references to one object at once; the main thread's reference
  // goes while they run, so whichever thread holds the last one disposes it.
  constexpr int threads = 8;
  constexpr int rounds = 20;
  for (int round = 0; round < rounds; ++round) {
    Tally tally;
    Ref<Probe> shared = make_ref<Probe>(tally);
    std::latch start(threads + 1);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&start, mine = shared] {
        start.arrive_and_wait();
        for (int k = 0; k < 2000; ++k) {
          Ref<Probe> copy = mine;
          Ref<Object> base = copy;
          ASSERT_EQ(copy->payload(), 7);
        }
      });
    }
    shared = nullptr;
    start.arrive_and_wait();
    for (auto& th : pool) th.join();
    EXPECT_EQ(tally.disposed, 1);
    EXPECT_EQ(tally.destroyed, 1);
  }
}

TEST(Object, RefCastChecksTheDynamicClass) {
  Tally tally;
  Ref<Object> base = make_ref<SubProbe>(tally);

  Ref<Probe> probe = ref_cast<Probe>(base);
  ASSERT_TRUE(probe);
  EXPECT_EQ(static_cast<Object*>(probe.get()), base.get());
  EXPECT_EQ(base->reference_count(), 2);  // the cast result is an owning reference

  EXPECT_TRUE(ref_cast<SubProbe>(probe));
  EXPECT_FALSE(ref_cast<Unrelated>(base));
  EXPECT_FALSE(ref_cast<Probe>(Ref<Object>()));
  EXPECT_FALSE(ref_cast<Probe>(make_ref<Object>()));

  probe = nullptr;
  base = nullptr;
  EXPECT_EQ(tally.disposed, 1);
}

TEST(Object, PlainObjectIsOfTheRootTypeAndEqualOnlyToItself) {
  Ref<Object> a = make_ref<Object>();
  Ref<Object> b = make_ref<Object>();
  EXPECT_EQ(&a->dynamic_type(), &any_type());
  EXPECT_TRUE(a->is_equal(*a));
  EXPECT_FALSE(a->is_equal(*b));
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(Ref<Object>() == nullptr);
}

}  // namespace
}  // namespace cadenza::runtime
