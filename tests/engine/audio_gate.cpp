/*
 * Parks SDL's audio thread inside the mixer's post-mix hook and lets another thread free it again.
 * The test arms a condition, waits until the hook reports the thread held, acts, then releases it.
 * Both sides meet in one shared state, guarded by its mutex and signalled in both directions
 * through a single condition variable.
 */
#include "audio_gate.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "disk_device.h"
#include "engine/mixer.h"
#include "runtime/routine.h"

namespace cadenza::test_support {

using interop::NX_NATURAL_8_POINTER;
using interop::NX_ROUTINE;
using interop::NX_VOID_POINTER;
using runtime::Ref;

AudioGate::AudioGate() {
  auto state = state_;
  hook_ = runtime::make_ref<NX_ROUTINE>();
  hook_->make(runtime::make_procedure<Ref<NX_VOID_POINTER>, Ref<NX_NATURAL_8_POINTER>, int32_t>(
      [state](const Ref<NX_VOID_POINTER>&, const Ref<NX_NATURAL_8_POINTER>& stream, int32_t length) {
        std::unique_lock lock(state->mutex);
        if (state->closed || !state->condition) return;
        if (!state->condition(static_cast<const uint8_t*>(stream->c_pointer()), length)) return;
        // Clearing the condition makes the hold one-shot: later buffers pass until hold_after arms
        // it again.
        state->condition = nullptr;
        state->held = true;
        state->changed.notify_all();
        // The wait gives up the mutex while it blocks, so release can take it.
        state->changed.wait(lock, [&] { return !state->held || state->closed; });
      }));
  engine::P_MIXER_STATIC().post_process_routine()->put(hook_);
}

AudioGate::~AudioGate() {
  {
    // Closing comes before SDL_LockAudio because a held thread owns that lock; the other order
    // would deadlock.
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->changed.notify_all();
  }
  // The callback runs inside SDL's audio lock: once the lock is had, no call of the hook is
  // under way, and none comes after the hook is gone.
  SDL_LockAudio();
  engine::P_MIXER_STATIC().post_process_routine()->put(interop::pointer_from<NX_ROUTINE>(nullptr));
  SDL_UnlockAudio();
}

void AudioGate::hold_after(Condition condition) {
  std::lock_guard lock(state_->mutex);
  state_->condition = std::move(condition);
}

bool AudioGate::wait_until_held() {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, std::chrono::duration<double>(patience_seconds), [&] { return state_->held; });
}

void AudioGate::release() {
  std::lock_guard lock(state_->mutex);
  state_->held = false;
  state_->changed.notify_all();
}

namespace {

bool sounds(const uint8_t* buffer, int32_t length) {
  return std::any_of(buffer, buffer + length, [](uint8_t b) { return b != 0; });
}

}  // namespace

AudioGate::Condition after_sounding_buffers(int count) {
  return [count, seen = 0](const uint8_t* buffer, int32_t length) mutable {
    // A silent buffer short-circuits before the increment: with count 2, sounding, silent,
    // sounding answers true at the third buffer.
    return sounds(buffer, length) && ++seen == count;
  };
}

AudioGate::Condition after_silent_buffers(int count) {
  return [count, seen = 0](const uint8_t* buffer, int32_t length) mutable {
    return !sounds(buffer, length) && ++seen == count;
  };
}

}  // namespace cadenza::test_support
