#pragma once
// What a listener hears of a tone in sample data: how long it sounds, its pitch and its
// purity. The samples are one channel taken out of interleaved frames, as plain numbers
// centred on 0, so that every sample format SDL's devices use is measured the same way.

#include <SDL_audio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/bytes.h"

namespace cadenza::test_support {

// Channel `channel` of interleaved frames in `format` (AUDIO_U8, AUDIO_S8, AUDIO_S16LSB or
// AUDIO_S16MSB), centred on 0 and in 16-bit units (an 8-bit sample counts 256 times).
std::vector<double> channel_samples(const Bytes& frames, uint16_t format, int channels, int channel);

// The frames from the first to the last one with a sample other than 0, both counted; 0
// when every sample is 0.
std::size_t sounding_frames(const Bytes& frames, uint16_t format, int channels);

// The tone's frequency from its positive-going zero crossings in [from, to), each placed
// between its two samples by linear interpolation: whole periods over the time they span.
// 0 when fewer than two crossings are found.
double tone_frequency(const std::vector<double>& samples, int rate, std::size_t from, std::size_t to);

// THD+N in dB of a tone of `hz` in [from, to): the sine at `hz` (with an offset) fitted by
// least squares, then the residual's RMS over the fitted sine's RMS.
double thd_plus_n_db(const std::vector<double>& samples, int rate, double hz, std::size_t from, std::size_t to);

// The RMS of [from, to).
double rms(const std::vector<double>& samples, std::size_t from, std::size_t to);

}  // namespace cadenza::test_support
