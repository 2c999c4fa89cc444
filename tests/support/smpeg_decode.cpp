/*
 * Decodes an MP3 by pulling buffers from smpeg in the calling thread, with no sound device
 * involved. The path versions open a stream and hand it to the stream versions, so both kinds of
 * source take the same route.
 */
#include "smpeg_decode.h"

#include <SDL.h>
#include <smpeg.h>

#include <cstring>

namespace cadenza::test_support {

SMPEG* smpeg_for_device(const std::string& path) { return smpeg_for_device(SDL_RWFromFile(path.c_str(), "rb")); }

SMPEG* smpeg_for_device(SDL_RWops* stream) {
  if (!stream) return nullptr;  // a file that cannot be opened: smpeg would read through null
  SMPEG_Info info;
  std::memset(&info, 0, sizeof info);
  // The final 0 keeps smpeg from opening SDL audio itself; sound comes out only through
  // SMPEG_playAudio.
  SMPEG* mpeg = SMPEG_new_rwops(stream, &info, 0);
  if (!mpeg) return nullptr;
  SDL_AudioSpec spec;
  std::memset(&spec, 0, sizeof spec);
  spec.freq = 44100;
  spec.format = AUDIO_S16LSB;
  spec.channels = 2;
  spec.samples = 1024;
  SMPEG_actualSpec(mpeg, &spec);
  return mpeg;
}

std::vector<uint8_t> smpeg_decode(const std::string& path, int percent, float skip) {
  return smpeg_decode(SDL_RWFromFile(path.c_str(), "rb"), percent, skip);
}

std::vector<uint8_t> smpeg_decode(SDL_RWops* stream, int percent, float skip) {
  constexpr int buffer_bytes = 4096;
  SMPEG* mpeg = smpeg_for_device(stream);
  if (!mpeg) return {};
  SMPEG_setvolume(mpeg, percent);
  SMPEG_enableaudio(mpeg, 1);
  SMPEG_enablevideo(mpeg, 0);
  SMPEG_rewind(mpeg);
  if (skip > 0.0f) SMPEG_skip(mpeg, skip);
  SMPEG_play(mpeg);
  std::vector<uint8_t> out;
  while (SMPEG_status(mpeg) == SMPEG_PLAYING) {
    // smpeg mixes into the buffer it is given, so each one must start at zero, or old samples
    // would be added in.
    std::vector<uint8_t> buffer(buffer_bytes, 0);
    const int n = SMPEG_playAudio(mpeg, buffer.data(), buffer_bytes);
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
  SMPEG_delete(mpeg);
  return out;
}

}  // namespace cadenza::test_support
