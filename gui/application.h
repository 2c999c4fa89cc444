#pragma once
// The GUI application: initialises the toolkit, runs the event loop on the calling thread and
// owns the idle queue. One application exists at a time; the environment reaches it.

#include <functional>
#include <memory>

namespace cadenza::gui {

class Application {
 public:
  // Initialises the toolkit (raises a runtime exception when no display can be opened) and
  // makes this the application that the environment reaches.
  Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  // Drops idle actions that have not run. Threads that add to the idle queue must have
  // stopped by then.
  virtual ~Application();

  // Runs the event loop on the calling thread; returns when the application is destroyed
  // (at once when it already was).
  void launch();
  // Destroys the application: the event loop returns. Idempotent.
  void destroy();
  bool is_destroyed() const;

  // Queues `action` to run one time on the GUI thread when it is idle. Safe from any thread.
  void add_idle_action(std::function<void()> action);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace cadenza::gui
