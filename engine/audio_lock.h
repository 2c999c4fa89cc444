#pragma once
// SDL's audio lock held for a scope, so that an exception from a routine called under it
// (a channel-finished routine, an effect's done function) never leaves the audio thread
// locked out.

#include "bindings/natives/natives.h"

namespace cadenza::engine {

class AudioLock {
 public:
  explicit AudioLock(bindings::S_SDL_SDL_AUDIO_STATIC& audio) : audio_(audio) { audio_.sdl_lockaudio(); }
  ~AudioLock() { audio_.sdl_unlockaudio(); }
  AudioLock(const AudioLock&) = delete;
  AudioLock& operator=(const AudioLock&) = delete;

 private:
  bindings::S_SDL_SDL_AUDIO_STATIC& audio_;
};

}  // namespace cadenza::engine
