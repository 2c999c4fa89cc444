// The application: its event loop, the idle queue that any thread may add to, and the
// environment through which any thread reaches it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "gui/application.h"
#include "gui/environment.h"
#include "runtime/exceptions.h"
#include "tests/support/gtk_driver.h"

namespace cadenza::gui {
namespace {

TEST(ApplicationTest, EventLoopReturnsWhenTheApplicationIsDestroyed) {
  Application application;
  int idle_runs = 0;
  // The loop really runs: an idle action runs first and adds a timeout that later destroys
  // the application. (A timeout added here could be due before the loop first looks, and
  // it would then go before the idle action.)
  application.add_idle_action([&] {
    ++idle_runs;
    g_timeout_add(
        50,
        [](gpointer app) -> gboolean {
          static_cast<Application*>(app)->destroy();
          return G_SOURCE_REMOVE;
        },
        &application);
  });
  EXPECT_FALSE(application.is_destroyed());
  application.launch();
  EXPECT_TRUE(application.is_destroyed());
  EXPECT_EQ(idle_runs, 1);
}

TEST(ApplicationTest, DestroyedFromAnIdleActionAndBeforeLaunch) {
  {
    Application application;
    application.add_idle_action([&] { Environment().application().destroy(); });
    application.launch();
    EXPECT_TRUE(application.is_destroyed());
  }
  {
    Application application;
    application.destroy();
    application.destroy();
    application.launch();  // returns at once
    EXPECT_TRUE(application.is_destroyed());
  }
}

TEST(ApplicationTest, IdleActionsFromOtherThreadsRunOnceEachOnTheGuiThread) {
  Application application;
  const std::thread::id gui_thread = std::this_thread::get_id();
  constexpr int threads = 4, per_thread = 250;
  std::vector<std::vector<int>> order(threads);
  std::atomic<int> runs{0};
  std::atomic<int> off_thread{0};

  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < per_thread; ++i) {
        // Reached through the environment, as the audio thread does.
        Environment().application().add_idle_action([&, t, i] {
          if (std::this_thread::get_id() != gui_thread) ++off_thread;
          order[t].push_back(i);  // GUI thread only: no lock needed
          ++runs;
        });
      }
    });
  }
  for (auto& w : workers) w.join();
  ASSERT_TRUE(test_support::run_until([&] { return runs == threads * per_thread; }));
  // Let the loop idle a while more: nothing runs twice.
  test_support::run_until([] { return false; }, 0.2);
  EXPECT_EQ(runs, threads * per_thread);
  EXPECT_EQ(off_thread, 0);
  for (int t = 0; t < threads; ++t) {
    ASSERT_EQ(order[t].size(), static_cast<size_t>(per_thread));
    for (int i = 0; i < per_thread; ++i) EXPECT_EQ(order[t][i], i) << "thread " << t;
  }
}

TEST(ApplicationTest, IdleActionQueuedWhileTheLoopRunsWakesIt) {
  Application application;
  std::atomic<bool> ran{false};
  std::thread adder;
  // The loop is already waiting when the other thread adds; the action then ends the loop.
  application.add_idle_action([&] {
    adder = std::thread([&] {
      g_usleep(50 * 1000);
      Environment().application().add_idle_action([&] {
        ran = true;
        Environment().application().destroy();
      });
    });
  });
  application.launch();
  adder.join();
  EXPECT_TRUE(ran);
}

TEST(ApplicationTest, ActionQueuedByAnActionRunsInALaterPass) {
  Application application;
  std::vector<int> order;
  application.add_idle_action([&] {
    order.push_back(1);
    application.add_idle_action([&] { order.push_back(3); });
  });
  application.add_idle_action([&] { order.push_back(2); });
  ASSERT_TRUE(test_support::run_until([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ApplicationTest, ActionsNotRunAreDroppedWithTheApplication) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  {
    Application application;
    application.add_idle_action([token] { ++*token; });
    token.reset();
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
  // The idle source went with it: the loop of a later application runs nothing stale.
  Application later;
  test_support::settle();
}

TEST(ApplicationTest, EnvironmentReachesTheOneApplication) {
  EXPECT_FALSE(Environment().has_application());
  EXPECT_THROW(Environment().application(), runtime::Exception);
  {
    Application application;
    EXPECT_EQ(&Environment().application(), &application);
    Application* seen = nullptr;
    std::thread([&] { seen = &Environment().application(); }).join();
    EXPECT_EQ(seen, &application);
    EXPECT_THROW(Application(), runtime::Exception);
    EXPECT_EQ(&Environment().application(), &application);
  }
  EXPECT_FALSE(Environment().has_application());
}

}  // namespace
}  // namespace cadenza::gui
