#pragma once
// Process-wide run-once functions: the body runs at most once per process, on whichever
// thread asks first, under a lock of its own. Later calls get the stored result, or the
// stored failure of the first evaluation raised again.

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "runtime/threads.h"

namespace cadenza::runtime {

template <class T>
class RunOnce {
 public:
  // `body` receives the result storage and fills it as soon as the value exists, so that a
  // re-entrant call from the evaluating thread sees what has been stored so far.
  template <class Body>
  T get(Body&& body) {
    if (done_.load(std::memory_order_acquire)) return stored();
    if (evaluating_.load(std::memory_order_relaxed) == std::this_thread::get_id()) return result_;
    if (lock_.try_lock()) {
      if (done_.load(std::memory_order_relaxed)) {
        lock_.unlock();
        return stored();
      }
      evaluating_.store(std::this_thread::get_id(), std::memory_order_relaxed);
      try {
        body(result_);
      } catch (...) {
        failure_ = std::current_exception();
      }
      evaluating_.store(std::thread::id(), std::memory_order_relaxed);
      done_.store(true, std::memory_order_release);
      lock_.unlock();
      return stored();
    }
    {
      // Another thread evaluates: wait for it as a blocking call.
      NativeModeScope native;
      lock_.lock();
      lock_.unlock();
    }
    return stored();
  }

  bool is_done() const { return done_.load(std::memory_order_acquire); }

 private:
  T stored() const {
    if (failure_) std::rethrow_exception(failure_);
    return result_;
  }

  std::mutex lock_;
  std::atomic<bool> done_{false};
  std::atomic<std::thread::id> evaluating_{};
  std::exception_ptr failure_;
  T result_{};
};

// The process-wide value made once by `body`; one instance per call site (per Tag).
template <class Tag, class T, class Body>
T once(Body&& body) {
  static RunOnce<T> cell;
  return cell.get(std::forward<Body>(body));
}

}  // namespace cadenza::runtime
