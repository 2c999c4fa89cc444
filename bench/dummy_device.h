#pragma once
// SDL's dummy audio device in 16-bit stereo at 44.1 kHz, opened once and left paused.
// SDL_MixAudio mixes in the format of the open device, and while it stays paused no
// callback competes with the benchmark loops.

#include <SDL.h>

#include <cstdlib>
#include <cstring>

inline bool open_dummy_device() {
  static const bool open = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = [](void*, Uint8* stream, int len) { std::memset(stream, 0, static_cast<std::size_t>(len)); };
    return SDL_OpenAudio(&want, nullptr) == 0;
  }();
  return open;
}
