/*
 * Builds sample data as byte vectors, frame by frame with the channels side by side inside each
 * frame. The 16-bit signals go through one writer that puts the low byte first, whatever the
 * host's byte order. Results depend on nothing but the arguments, so a test can make the same
 * bytes again to compare.
 */
#include "tests/support/signals.h"

#include <cmath>
#include <utility>

namespace cadenza::test_support {

namespace {

void put_le16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

double sine_at(int frame, int rate, double hz) { return std::sin(2 * M_PI * hz * frame / rate); }

}  // namespace

Bytes never_silent_s16(int frames, int channels) {
  Bytes b;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // The remainder is 0 to 19999, so v is 1 to 20000: never 0 and within int16_t even when
      // negated. Frame 0 holds 1 on channel 0 and -3002 on channel 1.
      const int v = 1 + (i * 7 + c * 3001) % 20000;
      put_le16(b, static_cast<uint16_t>(c % 2 ? -v : v));
    }
  }
  return b;
}

Bytes never_silent_8(int frames, int channels, uint8_t silence) {
  Bytes b;
  for (int i = 0; i < frames; ++i) {
    // Adds 1 to 100, too little to wrap round to `silence` again: 0x80 gives 129 to 228.
    for (int c = 0; c < channels; ++c) b.push_back(static_cast<uint8_t>(silence + 1 + (i + c * 50) % 100));
  }
  return b;
}

Bytes sine_s16(int frames, int channels, int rate, double hz, int amplitude) {
  Bytes b;
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(amplitude * sine_at(i, rate, hz)));
    for (int c = 0; c < channels; ++c) put_le16(b, static_cast<uint16_t>(v));
  }
  return b;
}

Bytes sine_u8(int frames, int channels, int rate, double hz, int amplitude) {
  Bytes b;
  for (int i = 0; i < frames; ++i) {
    // An amplitude above 127 would leave the 0 to 255 range and wrap.
    const auto v = static_cast<uint8_t>(128 + std::lround(amplitude * sine_at(i, rate, hz)));
    for (int c = 0; c < channels; ++c) b.push_back(v);
  }
  return b;
}

Bytes swap_16(const Bytes& samples) {
  Bytes b(samples);
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
  return b;
}

std::string pattern(std::size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  uint32_t x = seed * 2654435761u + 12345;
  for (auto& b : bytes) {
    // Unsigned arithmetic wraps by definition, so a seed gives the same bytes on every platform.
    x = x * 1103515245u + 12345;
    b = char(x >> 16);
  }
  return bytes;
}

}  // namespace cadenza::test_support
