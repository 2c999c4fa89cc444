#pragma once
// Music files written by the tests: WAVE and AIFF images of known samples, unique paths
// under /tmp, and signals that are never silent, so that the first buffer holding music
// can be found in the disk driver's output.

#include <cstdint>
#include <string>
#include <vector>

namespace cadenza::test_support {

using Bytes = std::vector<uint8_t>;

// A path under /tmp unique to this process and call, ending in `name`; what is made there
// is removed when the process ends.
std::string temp_path(const std::string& name);
void write_file(const std::string& path, const Bytes& bytes);
Bytes read_file(const std::string& path);

// A canonical WAVE file: "RIFF", "WAVE", a 16-byte "fmt " chunk (PCM) and the "data" chunk.
Bytes wave_file(int channels, int rate, int bits, const Bytes& samples);
// An AIFF file: "FORM", "AIFF", "COMM" (80-bit rate) and "SSND" with offset and block 0.
Bytes aiff_file(int channels, int rate, int bits, const Bytes& samples);

// 16-bit little-endian interleaved samples of a signal that is never 0: channel c of frame
// i is a distinct, slowly varying value, so that any shift or gap shows.
Bytes never_silent_s16(int frames, int channels);
// 8-bit samples that never equal `silence` (0x80 for unsigned, 0 for signed data).
Bytes never_silent_8(int frames, int channels, uint8_t silence);
// A sine tone of `hz` at `amplitude`, 16-bit little-endian, the same on every channel.
Bytes sine_s16(int frames, int channels, int rate, double hz, int amplitude);

// 16-bit big-endian copy of little-endian samples (AIFF's byte order).
Bytes swap_16(const Bytes& samples);

}  // namespace cadenza::test_support
