#pragma once
// Shows whether a call takes SDL's audio lock: the call runs while another thread holds the
// lock, and a call that takes it cannot finish before that thread lets go.

#include <chrono>
#include <functional>

namespace cadenza::test_support {

struct LockWait {
  bool waited;    // still running while another thread held SDL's audio lock
  bool finished;  // done once that thread let go
};

// Runs `call` while another thread holds SDL's audio lock for `patience` at most (or until
// the call is done), then lets the lock go. A call that takes the lock is still waiting
// at any time; one that does not is done at some time, sooner or later as the machine's
// load has it: its patience is generous. `while_held`, when given, runs on the caller's
// thread once the patience is over and before the lock is let go, so that it sees what a
// waiting call has done before it took the lock.
LockWait run_while_audio_locked(const std::function<void()>& call, std::chrono::milliseconds patience,
                                const std::function<void()>& while_held = nullptr);

}  // namespace cadenza::test_support
