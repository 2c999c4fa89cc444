#pragma once
// The oracle of the MP3 tests, written directly over smpeg: what smpeg itself decodes from a
// file from its first frame, in the buffers the engine's device asks for.

#include <smpeg.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cadenza::test_support {

// A decoder on `path` told the device's format (44.1 kHz, 16-bit little-endian stereo, 1024
// frames), as the engine's loading tells it; null when smpeg refuses the file. The caller
// deletes it.
SMPEG* smpeg_for_device(const std::string& path);
// The same over `stream`, which the decoder holds (and closes when it is deleted).
SMPEG* smpeg_for_device(SDL_RWops* stream);

// A fresh decoder on `path` told the device's format (44.1 kHz, 16-bit little-endian
// stereo), at `percent`, rewound, skipped `skip` seconds when that is above 0, then played
// into zeroed buffers of 4096 bytes: the bytes produced, the last buffer unpadded. The
// engine's start makes the same calls in the same order.
std::vector<uint8_t> smpeg_decode(const std::string& path, int percent = 100, float skip = 0.0f);
// The same over `stream`, which the decoder holds (and closes when it is deleted).
std::vector<uint8_t> smpeg_decode(SDL_RWops* stream, int percent = 100, float skip = 0.0f);

}  // namespace cadenza::test_support
