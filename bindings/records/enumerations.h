#pragma once
// The enumeration values that the engine stores in and compares with record fields.

#include <cstdint>

namespace cadenza::bindings {

// SDL's error codes; the engine uses only out-of-memory.
struct SC_SDL_ERRORCODE {
  static constexpr int32_t sdl_enomem = 0;
};

// Fade states of a music record and a channel.
struct PC_CAD_FADING {
  static constexpr int32_t cad_no_fading = 0;
  static constexpr int32_t cad_fading_out = 1;
  static constexpr int32_t cad_fading_in = 2;
};

// Music types: what detection answers and what a music record holds. Only WAV (also AIFF)
// and MP3 play; 1 and 7 are no type.
struct PC_CAD_MUSICTYPE {
  static constexpr int32_t cad_mus_none = 0;
  static constexpr int32_t cad_mus_wav = 2;
  static constexpr int32_t cad_mus_other = 3;
  static constexpr int32_t cad_mus_midi = 4;
  static constexpr int32_t cad_mus_ogg = 5;
  static constexpr int32_t cad_mus_mp3 = 6;
  static constexpr int32_t cad_mus_flac = 8;
};

}  // namespace cadenza::bindings
