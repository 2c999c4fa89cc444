// Run-once functions: one evaluation per instance, the stored result or failure handed to
// every later caller, re-entry from the evaluating thread, and callers on other threads.

#include "runtime/once.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "runtime/exceptions.h"
#include "runtime/object.h"

namespace cadenza::runtime {
namespace {

using namespace std::chrono_literals;

class Made final : public Object {
 public:
  explicit Made(int n) : n(n) {}
  const int n;
};

// Runs `work` on its own thread and ends the process if it has not finished in time, so that
// a deadlock shows up as a failure with a message instead of a hanging test.
void within_deadline(const char* what, const std::function<void()>& work) {
  std::packaged_task<void()> task(work);
  std::future<void> finished = task.get_future();
  std::thread runner(std::move(task));
  // Generous: the sanitizer build on a loaded machine is slow, and only a deadlock waits this long.
  if (finished.wait_for(300s) != std::future_status::ready) {
    std::fprintf(stderr, "%s: still running after 300 s (deadlock)\n", what);
    std::_Exit(1);
  }
  runner.join();
  finished.get();
}

TEST(RunOnce, BodyRunsOnceAndItsResultIsKept) {
  RunOnce<Ref<Made>> cell;
  int runs = 0;
  auto body = [&](Ref<Made>& result) {
    ++runs;
    result = make_ref<Made>(runs);
  };
  EXPECT_FALSE(cell.is_done());

  Ref<Made> first = cell.get(body);
  ASSERT_TRUE(first);
  EXPECT_TRUE(cell.is_done());
  for (int k = 0; k < 3; ++k) EXPECT_EQ(cell.get(body).get(), first.get());
  // A later call with another body still gets the stored value.
  EXPECT_EQ(cell.get([](Ref<Made>& result) { result = make_ref<Made>(99); })->n, 1);
  EXPECT_EQ(runs, 1);
}

TEST(RunOnce, FirstFailureIsRaisedAgainToEveryCaller) {
  RunOnce<int> cell;
  int runs = 0;
  auto body = [&](int& result) {
    ++runs;
    result = 5;  // stored before the failure: no caller may see it
    throw Exception("No more memory");
  };

  std::exception_ptr first;
  const Exception* first_object = nullptr;
  try {
    cell.get(body);
    FAIL() << "the first call returned";
  } catch (const Exception& e) {
    first = std::current_exception();
    first_object = &e;
    EXPECT_STREQ(e.what(), "No more memory");
  }
  EXPECT_TRUE(cell.is_done());

  for (int k = 0; k < 3; ++k) {
    try {
      cell.get(body);
      ADD_FAILURE() << "call " << k << " returned";
    } catch (const Exception& e) {
      EXPECT_EQ(&e, first_object);  // the same exception object, not a copy
      EXPECT_EQ(std::current_exception(), first);
      EXPECT_STREQ(e.what(), "No more memory");
    }
  }
  EXPECT_EQ(runs, 1);
}

TEST(RunOnce, AFailureOfAnyTypeIsKept) {
  RunOnce<int> cell;
  int runs = 0;
  auto body = [&](int&) {
    ++runs;
    throw 42;
  };
  for (int k = 0; k < 2; ++k) {
    try {
      cell.get(body);
      ADD_FAILURE() << "call " << k << " returned";
    } catch (int e) {
      EXPECT_EQ(e, 42);
    }
  }
  EXPECT_EQ(runs, 1);
}

TEST(RunOnce, ReentryReturnsThePartialResultWithoutWaiting) {
  RunOnce<Ref<Made>> cell;
  within_deadline("re-entry", [&] {
    int runs = 0;
    Ref<Made> seen_before_store, seen_after_store;
    std::function<void(Ref<Made>&)> body = [&](Ref<Made>& result) {
      ++runs;
      seen_before_store = cell.get(body);
      result = make_ref<Made>(1);
      seen_after_store = cell.get(body);
      result = make_ref<Made>(2);  // the body may still replace what it stored
    };
    Ref<Made> final_result = cell.get(body);

    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(seen_before_store);
    ASSERT_TRUE(seen_after_store);
    EXPECT_EQ(seen_after_store->n, 1);
    ASSERT_TRUE(final_result);
    EXPECT_EQ(final_result->n, 2);
    EXPECT_EQ(cell.get(body).get(), final_result.get());
  });
}

TEST(RunOnce, RacingThreadsShareOneEvaluation) {
  constexpr int threads = 16;
  constexpr int rounds = 25;
  within_deadline("racing threads", [&] {
    for (int round = 0; round < rounds; ++round) {
      RunOnce<Ref<Made>> cell;
      std::atomic<int> runs{0};
      std::latch start(threads);
      std::vector<Made*> seen(threads, nullptr);
      std::vector<std::thread> pool;
      for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
          start.arrive_and_wait();
          Ref<Made> r = cell.get([&](Ref<Made>& result) {
            runs.fetch_add(1);
            // Stay a little in the body so that the others find it evaluating.
            for (int k = 0; k < 200; ++k) std::this_thread::yield();
            result = make_ref<Made>(t);
          });
          seen[t] = r.get();
        });
      }
      for (auto& th : pool) th.join();

      ASSERT_EQ(runs.load(), 1) << "round " << round;
      ASSERT_NE(seen[0], nullptr);
      for (int t = 1; t < threads; ++t) ASSERT_EQ(seen[t], seen[0]) << "round " << round << " thread " << t;
    }
  });
}

// Whether the thread `tid` of this process is asleep (for a thread that is known to be on
// its way into a lock: blocked in it).
bool is_sleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');  // the state follows the parenthesised name
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

TEST(RunOnce, WaitingThreadGetsTheResultOnceTheEvaluatorFinishes) {
  RunOnce<Ref<Made>> cell;
  within_deadline("waiting thread", [&] {
    std::latch evaluating(1);
    std::atomic<pid_t> waiter_tid{0};
    std::atomic<bool> waiter_seen_blocked{false};
    std::atomic<int> runs{0};

    std::thread evaluator([&] {
      Ref<Made> r = cell.get([&](Ref<Made>& result) {
        runs.fetch_add(1);
        evaluating.count_down();
        // Finish only once the waiter has called in and is blocked on the lock. The waiter
        // announces itself just before its call; asleep after that means waiting. The
        // bound only keeps a broken run from hanging: the checks below hold either way.
        while (waiter_tid.load() == 0) std::this_thread::yield();
        const auto give_up = std::chrono::steady_clock::now() + 120s;
        while (!is_sleeping(waiter_tid.load()) && std::chrono::steady_clock::now() < give_up)
          std::this_thread::sleep_for(1ms);
        waiter_seen_blocked = is_sleeping(waiter_tid.load());
        result = make_ref<Made>(17);
      });
      EXPECT_EQ(r->n, 17);
    });

    Ref<Made> got;
    std::thread waiter([&] {
      evaluating.wait();
      waiter_tid = static_cast<pid_t>(syscall(SYS_gettid));
      got = cell.get([&](Ref<Made>& result) {
        runs.fetch_add(1);
        result = make_ref<Made>(-1);
      });
    });
    evaluator.join();
    waiter.join();

    EXPECT_TRUE(waiter_seen_blocked) << "the waiter never blocked: the wait path went untested";
    ASSERT_TRUE(got);
    EXPECT_EQ(got->n, 17);
    EXPECT_EQ(runs.load(), 1);
  });
}

struct FirstTag;
struct SecondTag;

// Process-wide, as the cells behind the tags are.
std::atomic<int> tagged_runs{0};

TEST(RunOnce, OnceKeepsOneValuePerTag) {
  auto make = [](int v) {
    return [v](int& result) {
      tagged_runs.fetch_add(1);
      result = v;
    };
  };
  EXPECT_EQ((once<FirstTag, int>(make(1))), 1);
  EXPECT_EQ((once<SecondTag, int>(make(2))), 2);
  EXPECT_EQ((once<FirstTag, int>(make(3))), 1);
  EXPECT_EQ((once<SecondTag, int>(make(4))), 2);
  EXPECT_EQ(tagged_runs.load(), 2);
}

// One tag is one cell, whichever call site asks and whatever body it brings.
TEST(OnceTag, CallSitesOfOneTagShareTheCell) {
  struct SharedTag {};
  const auto first = [] { return once<SharedTag, int>([](int& r) { r = 1; }); };
  const auto second = [] { return once<SharedTag, int>([](int& r) { r = 2; }); };
  const int a = first();
  EXPECT_EQ(second(), a);
}

}  // namespace
}  // namespace cadenza::runtime
