#pragma once
// Process-wide run-once functions: the body runs at most once per process, on whichever
// thread asks first, under a lock of its own. Later calls get the stored result, or the
// stored failure of the first evaluation raised again.

#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "runtime/threads.h"

namespace cadenza::runtime {

template <class T>
class RunOnce {
 public:
  RunOnce() = default;
  RunOnce(const RunOnce&) = delete;
  RunOnce& operator=(const RunOnce&) = delete;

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
    if (!done_.load(std::memory_order_acquire)) return get(std::forward<Body>(body));  // the lock was free after all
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

// A process-wide run-once function whose result stays for the whole run: it is never
// destroyed, also not at exit, when another thread (SDL's audio thread) may still use it.
// Module cells and the system's other process-wide values are made with it.
template <class T>
class ProcessOnce {
 public:
  ProcessOnce() { new (storage_) RunOnce<T>(); }
  ~ProcessOnce() {}
  ProcessOnce(const ProcessOnce&) = delete;
  ProcessOnce& operator=(const ProcessOnce&) = delete;

  template <class Body>
  T get(Body&& body) {
    return function().get(std::forward<Body>(body));
  }
  bool is_done() const { return function().is_done(); }

 private:
  RunOnce<T>& function() const { return *std::launder(reinterpret_cast<RunOnce<T>*>(storage_)); }
  alignas(RunOnce<T>) mutable unsigned char storage_[sizeof(RunOnce<T>)];
};

// The run-once function of Tag.
template <class Tag, class T>
ProcessOnce<T>& once_cell() {
  static ProcessOnce<T> cell;
  return cell;
}

// The process-wide value of Tag, made once by `body`.
template <class Tag, class T, class Body>
T once(Body&& body) {
  return once_cell<Tag, T>().get(std::forward<Body>(body));
}

}  // namespace cadenza::runtime
