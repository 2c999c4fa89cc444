#pragma once
// Sample data for the test files: signals that are never silent, so that the first buffer
// holding music can be found in the disk driver's output, sine tones, and byte patterns.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/bytes.h"

namespace cadenza::test_support {

// 16-bit little-endian interleaved samples of a signal that is never 0: channel c of frame
// i is a distinct, slowly varying value, so that any shift or gap shows.
Bytes never_silent_s16(int frames, int channels);
// 8-bit samples that never equal `silence` (0x80 for unsigned, 0 for signed data).
Bytes never_silent_8(int frames, int channels, uint8_t silence);
// A sine tone of `hz` at `amplitude`, the same on every channel: 16-bit signed
// little-endian, or 8-bit unsigned around 128.
Bytes sine_s16(int frames, int channels, int rate, double hz, int amplitude);
Bytes sine_u8(int frames, int channels, int rate, double hz, int amplitude);

// 16-bit big-endian copy of little-endian samples (AIFF's byte order).
Bytes swap_16(const Bytes& samples);

// `count` bytes of a sample pattern that differs from byte to byte.
std::string pattern(std::size_t count, uint32_t seed = 1);

}  // namespace cadenza::test_support
