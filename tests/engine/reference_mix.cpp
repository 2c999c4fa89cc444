/*
 * Computes with plain SDL calls the bytes a play should leave on the 44.1 kHz 16-bit stereo
 * device, and finds sound and silence in captured output. The reference advances one device buffer
 * at a time, because a rate conversion of the whole data at once can differ where the pieces meet.
 */
#include "reference_mix.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace cadenza::test_support {

Bytes reference_output(const Bytes& samples, uint16_t format, int channels, int rate, int volume) {
  SDL_AudioCVT cvt;
  SDL_BuildAudioCVT(&cvt, format, static_cast<Uint8>(channels), rate, AUDIO_S16LSB, 2, 44100);
  Bytes out;
  std::size_t pos = 0;
  while (pos < samples.size()) {
    // Starts as silence, so a last piece that fills only part of it is followed by zeros.
    Bytes buffer(buffer_bytes, 0);
    const std::size_t left = samples.size() - pos;
    if (!cvt.needed) {
      const std::size_t n = std::min<std::size_t>(buffer_bytes, left);
      SDL_MixAudio(buffer.data(), samples.data() + pos, static_cast<Uint32>(n), volume);
      pos += n;
    } else {
      // Source bytes that convert to one buffer: 8-bit mono at 22050 grows eightfold, so 4096
      // bytes of output take 512.
      const int wanted = static_cast<int>(buffer_bytes / cvt.len_ratio);
      int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(wanted), left));
      const int read = n;
      // An odd last byte is no whole 16-bit sample and is not converted, but read still counts it:
      // with one byte left n is 0, and advancing by n would never end the loop.
      if ((format & 0x10) && (n & 1)) --n;
      Bytes work(static_cast<std::size_t>(wanted) * cvt.len_mult, 0);
      std::memcpy(work.data(), samples.data() + pos, static_cast<std::size_t>(n));
      cvt.buf = work.data();
      cvt.len = n;
      SDL_ConvertAudio(&cvt);
      SDL_MixAudio(buffer.data(), work.data(), static_cast<Uint32>(cvt.len_cvt), volume);
      pos += static_cast<std::size_t>(read);
    }
    out.insert(out.end(), buffer.begin(), buffer.end());
  }
  return out;
}

std::size_t first_sound(const Bytes& output) {
  for (std::size_t block = 0; block < output.size(); block += buffer_bytes) {
    const std::size_t end = std::min(output.size(), block + buffer_bytes);
    if (std::any_of(output.begin() + static_cast<std::ptrdiff_t>(block),
                    output.begin() + static_cast<std::ptrdiff_t>(end), [](uint8_t b) { return b != 0; }))
      return block;
  }
  return std::string::npos;
}

bool silent_from(const Bytes& output, std::size_t from) {
  return from >= output.size() || std::all_of(output.begin() + static_cast<std::ptrdiff_t>(from), output.end(),
                                              [](uint8_t b) { return b == 0; });
}

Bytes mixed(const Bytes& samples, int volume) {
  // Mixing into zeros leaves just the volume's scaling: a 16-bit sample of 12000 at volume 77
  // becomes 7218.
  Bytes out(samples.size(), 0);
  SDL_MixAudio(out.data(), samples.data(), static_cast<Uint32>(samples.size()), volume);
  return out;
}

}  // namespace cadenza::test_support
