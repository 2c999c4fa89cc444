#pragma once
// Music at any sample rate for the rate tests: sine tones and never-silent data as WAVE or
// AIFF files, a whole play through the engine to the disk driver, and the oracle of a
// resampled play (SDL's format conversion at the file's rate, then libsoxr by hand).

#include <cstdint>
#include <string>

#include "music_test_support.h"

namespace cadenza::test_support {

enum class Container { wav, aiff };

// The file's sample data and the SDL format it is in.
struct RateMusic {
  Bytes samples;
  uint16_t format;
  Bytes file;
};

// A file of `frames` frames of a sine tone of `hz` (16-bit at amplitude 12000, 8-bit at 100),
// the same on every channel. 8-bit WAVE data is unsigned, 8-bit AIFF data signed, 16-bit AIFF
// data big-endian.
RateMusic tone_music(Container container, int channels, int rate, int bits, double hz, int frames);
// A file of `frames` frames of never_silent_s16 or never_silent_8 data.
RateMusic never_silent_music(Container container, int channels, int rate, int bits, int frames);

// Plays `file` (written under a name ending in `name`) `loops` as start_music counts them on
// a fresh disk device at `volume`, waits for the end-of-music action, and returns the output
// from its first sounding buffer on; empty, with a test failure, when it cannot.
Bytes play_file(const Bytes& file, const std::string& name, int loops, int volume = 128);

// What one play of `samples` at `rate` gives on the 44.1 kHz 16-bit stereo device through
// the resampler, as a plain program makes it: SDL converts the whole data to 16-bit native
// stereo at `rate`, and libsoxr (high quality, no dither) resamples it in one call and
// flushes its delay.
Bytes resampled_reference(const Bytes& samples, uint16_t format, int channels, int rate);

}  // namespace cadenza::test_support
