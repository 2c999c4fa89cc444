#pragma once
// Holds SDL's audio thread at a known buffer, so that a test acts between two buffers of
// the output rather than after however many buffers the scheduler let SDL mix.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "interop/nx_routine.h"

namespace cadenza::test_support {

// While it lives, the mixer's post-mix hook runs on every buffer SDL's thread mixes. Once
// the condition given to hold_after answers true for a buffer, SDL's thread stays in that
// hook, inside SDL's audio lock, until release: the buffers after it are mixed only then.
// While the thread is held the test must not call what takes SDL's audio lock.
class AudioGate {
 public:
  using Condition = std::function<bool(const uint8_t* buffer, int32_t length)>;

  AudioGate();
  ~AudioGate();  // lets a held thread go and removes the hook
  AudioGate(const AudioGate&) = delete;
  AudioGate& operator=(const AudioGate&) = delete;

  // Holds SDL's thread after the first buffer from now on for which `condition` (asked on
  // SDL's thread, once per buffer) answers true.
  void hold_after(Condition condition);
  // Waits until the thread is held; whether it is.
  bool wait_until_held();
  void release();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    Condition condition;
    bool held = false;
    bool closed = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  runtime::Ref<interop::NX_ROUTINE> hook_;
};

// A condition that holds after `count` buffers that sound (any byte other than 0).
AudioGate::Condition after_sounding_buffers(int count);
// A condition that holds after `count` silent buffers.
AudioGate::Condition after_silent_buffers(int count);

}  // namespace cadenza::test_support
