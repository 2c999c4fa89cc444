// Module cells: the cell routines that make a module variable's cell once, with its initial
// value, and hand out that one cell ever after; a failed first evaluation; threads that ask
// for a cell at the same moment; and a reference cell read while another thread replaces
// its object.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "interop/nx_pointer_pointer.h"
#include "interop/nx_static.h"
#include "interop/nx_void_pointer.h"
#include "runtime/once.h"

namespace cadenza::interop {
namespace {

using IntegerCell = Ref<NX_STATIC<int32_t>>;
using PointerCell = Ref<NX_STATIC<Ref<NX_VOID_POINTER>>>;

// Cell routines in the form the engine modules declare them: one run-once record each.

IntegerCell channel_count() {
  static runtime::ProcessOnce<IntegerCell> once;
  return integer_cell(once, 0);
}

IntegerCell music_volume() {
  static runtime::ProcessOnce<IntegerCell> once;
  return integer_cell(once, 128);
}

PointerCell mixer_buffer() {
  static runtime::ProcessOnce<PointerCell> once;
  return reference_cell<NX_VOID_POINTER>(once, [] { return pointer_from<NX_VOID_POINTER>(nullptr); });
}

Ref<NX_STATIC<Ref<NX_POINTER_POINTER<int8_t>>>> decoder_names() {
  static runtime::ProcessOnce<Ref<NX_STATIC<Ref<NX_POINTER_POINTER<int8_t>>>>> once;
  return reference_cell<NX_POINTER_POINTER<int8_t>>(once,
                                                    [] { return pointer_from<NX_POINTER_POINTER<int8_t>>(nullptr); });
}

TEST(ModuleCell, IntegerCellsStartAtTheVariablesInitialValue) {
  ASSERT_TRUE(channel_count());
  EXPECT_EQ(channel_count()->item(), 0);
  ASSERT_TRUE(music_volume());
  EXPECT_EQ(music_volume()->item(), 128);
}

TEST(ModuleCell, NullPointerVariablesReadAsPointerObjectsOverTheNullAddress) {
  PointerCell buffer = mixer_buffer();
  ASSERT_TRUE(buffer);
  Ref<NX_VOID_POINTER> p = buffer->item();
  ASSERT_TRUE(p);  // never a null reference
  EXPECT_TRUE(p->is_null());

  auto names = decoder_names()->item();
  ASSERT_TRUE(names);
  EXPECT_TRUE(names->is_null());
  EXPECT_EQ(names->element_size(), 4);
}

TEST(ModuleCell, EveryCallOfACellRoutineAnswersTheSameCell) {
  IntegerCell a = channel_count();
  IntegerCell b = channel_count();
  EXPECT_TRUE(a == b);
  a->put(8);
  EXPECT_EQ(b->item(), 8);
  EXPECT_EQ(channel_count()->item(), 8);
  b->put(0);
  EXPECT_EQ(a->item(), 0);

  PointerCell r = mixer_buffer();
  PointerCell s = mixer_buffer();
  EXPECT_TRUE(r == s);
  alignas(4) unsigned char block[16] = {};
  auto p = pointer_from<NX_VOID_POINTER>(block, 16);
  r->put(p);
  EXPECT_TRUE(s->item() == p);
  EXPECT_EQ(mixer_buffer()->item()->c_pointer(), static_cast<void*>(block));
  s->put(pointer_from<NX_VOID_POINTER>(nullptr));  // back to NULL: the block goes out of scope
  EXPECT_TRUE(r->item()->is_null());
}

TEST(ModuleCell, APutReplacesTheObjectAndReleasesThePreviousOne) {
  auto cell = runtime::make_ref<NX_STATIC<Ref<NX_VOID_POINTER>>>();
  EXPECT_FALSE(cell->item());  // a cell is made empty; its routine puts the initial object
  auto first = pointer_from<NX_VOID_POINTER>(nullptr);
  cell->put(first);
  EXPECT_EQ(first->reference_count(), 2);
  cell->put(pointer_from<NX_VOID_POINTER>(nullptr));
  EXPECT_EQ(first->reference_count(), 1);
}

// A run-once body that fails: the failure is kept and raised to every caller, and the body
// is never run again.

std::atomic<int32_t> failing_runs{0};

PointerCell failing_cell() {
  static runtime::ProcessOnce<PointerCell> once;
  return reference_cell<NX_VOID_POINTER>(once, []() -> Ref<NX_VOID_POINTER> {
    failing_runs.fetch_add(1);
    throw runtime::Exception("No more memory");
  });
}

TEST(ModuleCell, AFailedFirstEvaluationIsRaisedAgainAndNotRerun) {
  const runtime::Exception* first = nullptr;
  try {
    failing_cell();
    FAIL() << "the first call raised nothing";
  } catch (const runtime::Exception& e) {
    EXPECT_EQ(e.message(), "No more memory");
    first = &e;  // the stored failure outlives this handler
  }
  for (int call = 2; call <= 4; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    try {
      failing_cell();
      ADD_FAILURE() << "a later call raised nothing";
    } catch (const runtime::Exception& e) {
      EXPECT_EQ(e.message(), "No more memory");
      EXPECT_EQ(&e, first) << "not the same exception";
    }
  }
  EXPECT_EQ(failing_runs.load(), 1);
}

// Threads that ask for one cell at the same moment: one body runs, all get its cell.

std::atomic<int32_t> raced_runs{0};

IntegerCell raced_cell() {
  static runtime::ProcessOnce<IntegerCell> once;
  return once.get([](IntegerCell& cell) {
    raced_runs.fetch_add(1);
    // Keep the first evaluation going so that the other threads find it under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cell = runtime::make_ref<NX_STATIC<int32_t>>();
    cell->put(44);
  });
}

TEST(ModuleCell, ThreadsAskingAtOnceShareOneCell) {
  constexpr int threads = 8;
  std::vector<NX_STATIC<int32_t>*> seen(threads, nullptr);
  std::vector<int32_t> values(threads, -1);
  std::latch start(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      start.arrive_and_wait();
      IntegerCell c = raced_cell();
      seen[t] = c.get();
      values[t] = c ? c->item() : -1;
    });
  }
  for (auto& w : workers) w.join();

  EXPECT_EQ(raced_runs.load(), 1);
  ASSERT_NE(seen[0], nullptr);
  for (int t = 0; t < threads; ++t) {
    EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
    EXPECT_EQ(values[t], 44) << "thread " << t;  // the cell was complete when handed out
  }
  EXPECT_TRUE(raced_cell().get() == seen[0]);
}

std::atomic<int32_t> raced_reference_runs{0};

PointerCell raced_reference_cell() {
  static runtime::ProcessOnce<PointerCell> once;
  return reference_cell<NX_VOID_POINTER>(once, [] {
    raced_reference_runs.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return pointer_from<NX_VOID_POINTER>(nullptr);
  });
}

TEST(ModuleCell, ThreadsAskingAtOnceForAReferenceCellShareItsObject) {
  constexpr int threads = 8;
  std::vector<NX_VOID_POINTER*> items(threads, nullptr);
  std::latch start(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      start.arrive_and_wait();
      items[t] = raced_reference_cell()->item().get();
    });
  }
  for (auto& w : workers) w.join();

  EXPECT_EQ(raced_reference_runs.load(), 1);
  std::set<NX_VOID_POINTER*> distinct(items.begin(), items.end());
  EXPECT_EQ(distinct.size(), 1u);
  EXPECT_NE(*distinct.begin(), nullptr);
}

// One thread keeps replacing a reference cell's object while another reads it: every read
// answers a live object (the sanitizer build catches a read of a released one).
TEST(ModuleCell, AReferenceCellReadWhileReplacedAlwaysAnswersALiveObject) {
  auto cell = runtime::make_ref<NX_STATIC<Ref<NX_VOID_POINTER>>>();
  cell->put(pointer_from<NX_VOID_POINTER>(nullptr));
  std::atomic<bool> stop{false};
  std::atomic<int64_t> reads{0};
  int64_t bad_reads = 0;

  std::thread reader([&] {
    while (!stop.load()) {
      Ref<NX_VOID_POINTER> p = cell->item();
      if (!p || !p->is_null()) ++bad_reads;
      reads.fetch_add(1);
    }
  });
  while (reads.load() == 0) std::this_thread::yield();  // the reader is under way
  // Replace until enough reads overlapped the replacements (the heap may hold the reader
  // back for a while when it releases the objects the writer allocates, and a loaded
  // machine may not run it at all for a while: the bound is generous).
  const int64_t before = reads.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int32_t puts = 0;
  while (puts < 20000 || (reads.load() - before < 2000 && std::chrono::steady_clock::now() < deadline))
    cell->put(pointer_from<NX_VOID_POINTER>(nullptr, ++puts));
  const int64_t during = reads.load() - before;
  stop.store(true);
  reader.join();

  EXPECT_EQ(bad_reads, 0);
  EXPECT_GE(during, 2000) << "too few reads overlapped the replacements";
  EXPECT_EQ(cell->item()->byte_count(), puts);
  EXPECT_EQ(cell->item()->reference_count(), 2);  // the cell's and this temporary's
}

}  // namespace
}  // namespace cadenza::interop
