/*
 * Writes a sine tone as a PCM WAVE file, header first and then frame by frame, and runs lame
 * through the shell to make an MP3.
 */
#include "bench/music_audio_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace cadenza::bench {

namespace {

// Emits the low n bytes of v, least significant first, as RIFF stores numbers: v = 44100, n = 2
// gives 0x44, 0xAC.
void put(std::FILE* f, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
}

}  // namespace

void write_tone_wave(const std::string& path, int seconds, int channels, int rate, int bits) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  const uint32_t frames = static_cast<uint32_t>(seconds) * static_cast<uint32_t>(rate);
  const uint32_t bytes = frames * static_cast<uint32_t>(channels * bits / 8);
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size omits its own 8 leading bytes: 44 header bytes less 8 is 36.
  put(f, 36 + bytes, 4);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put(f, 16, 4);
  put(f, 1, 2);
  put(f, static_cast<uint32_t>(channels), 2);
  put(f, static_cast<uint32_t>(rate), 4);
  put(f, static_cast<uint32_t>(rate * channels * bits / 8), 4);
  put(f, static_cast<uint32_t>(channels * bits / 8), 2);
  put(f, static_cast<uint32_t>(bits), 2);
  std::fwrite("data", 1, 4, f);
  put(f, bytes, 4);
  std::vector<unsigned char> frame;
  for (uint32_t i = 0; i < frames; ++i) {
    const double s = std::sin(2 * M_PI * 440.0 * i / rate);
    for (int c = 0; c < channels; ++c) {
      if (bits == 8) {
        // 8-bit WAVE samples are unsigned with silence at 128, so the tone spans 28 to 228.
        std::fputc(static_cast<int>(128 + std::lround(100 * s)), f);
      } else {
        put(f, static_cast<uint16_t>(static_cast<int16_t>(std::lround(12000 * s))), 2);
      }
    }
  }
  std::fclose(f);
}

bool encode_mp3(const std::string& wave, const std::string& mp3) {
  const std::string command = "lame --quiet -b 192 '" + wave + "' '" + mp3 + "'";
  return std::system(command.c_str()) == 0;
}

}  // namespace cadenza::bench
