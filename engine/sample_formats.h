#pragma once
// SDL's sample format codes (AUDIO_U8, AUDIO_S8, AUDIO_S16LSB, AUDIO_S16MSB, ...) and what
// the engine reads from one. A code holds the sample's size in bits in its low byte, its
// byte order in bit 12 and its sign in bit 15.

#include <SDL_audio.h>

#include <cstdint>

namespace cadenza::engine {

constexpr int32_t bits_per_sample(uint16_t format) { return format & 0xFF; }

static_assert(bits_per_sample(AUDIO_U8) == 8 && bits_per_sample(AUDIO_S16MSB) == 16);

}  // namespace cadenza::engine
