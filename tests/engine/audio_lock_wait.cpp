/*
 * Pits a call against a holder thread that owns SDL's audio lock, and reports whether the call
 * outlasted the patience and whether it ended after the unlock.
 */
#include "audio_lock_wait.h"

#include <SDL.h>

#include <future>
#include <thread>

namespace cadenza::test_support {

using namespace std::chrono_literals;

LockWait run_while_audio_locked(const std::function<void()>& call, std::chrono::milliseconds patience,
                                const std::function<void()>& while_held) {
  std::promise<void> locked;
  std::promise<void> release;
  std::thread holder([&] {
    SDL_LockAudio();
    locked.set_value();
    release.get_future().wait();
    SDL_UnlockAudio();
  });
  // Without this wait the call could take the lock before the holder does and finish, leaving
  // waited false.
  locked.get_future().wait();
  auto running = std::async(std::launch::async, call);
  const bool waited = running.wait_for(patience) == std::future_status::timeout;
  if (while_held) while_held();
  release.set_value();
  const bool finished = running.wait_for(120s) == std::future_status::ready;
  holder.join();
  return {waited, finished};
}

}  // namespace cadenza::test_support
