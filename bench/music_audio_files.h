#pragma once
// Tone files for the music benchmarks: a WAVE of a sine tone, and an MP3 of it made by lame.

#include <cstdint>
#include <string>

namespace cadenza::bench {

// Writes a `seconds` long 440 Hz tone as a PCM WAVE file of the given format.
void write_tone_wave(const std::string& path, int seconds, int channels, int rate, int bits);
// Encodes `wave` to `mp3` with lame; false when lame failed.
bool encode_mp3(const std::string& wave, const std::string& mp3);

}  // namespace cadenza::bench
