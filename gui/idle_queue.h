#pragma once
// A queue of actions, each run one time on the GUI thread when it is idle. Any thread may add.

#include <deque>
#include <functional>
#include <mutex>

namespace cadenza::gui {

class IdleQueue {
 public:
  IdleQueue() = default;
  IdleQueue(const IdleQueue&) = delete;
  IdleQueue& operator=(const IdleQueue&) = delete;
  // Drops the actions that have not run. No other thread may still be adding.
  ~IdleQueue();

  // Queues `action` to run once on the GUI thread. Safe from any thread; holds the queue's
  // lock only to store the action and wake the event loop.
  void add(std::function<void()> action);

 private:
  static int run_pending(void* queue);

  std::mutex mutex_;
  std::deque<std::function<void()>> pending_;
  unsigned source_ = 0;  // the idle source that will run `pending_`; 0 when none is waiting
};

}  // namespace cadenza::gui
