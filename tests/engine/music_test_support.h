#pragma once
// Shared steps of the music tests: loading a file written by the test, playing it to its
// end through the disk driver, and comparing what SDL wrote.

#include <gtest/gtest.h>

#include <string>

#include "disk_device.h"
#include "engine/music.h"
#include "reference_mix.h"
#include "tests/support/audio_files.h"
#include "tests/support/signals.h"
#include "tests/support/temp_file.h"

namespace cadenza::test_support {

using engine::MusicPtr;
using runtime::Ref;

// Writes `bytes` under a fresh name ending in `name` and loads it as music.
Ref<MusicPtr> load_bytes(const Bytes& bytes, const std::string& name, std::string* path = nullptr);
Ref<MusicPtr> load_path(const std::string& path);
std::string sdl_error();

// An MP3 file of `kbps` made by lame from the WAVE image `wave`, under a fresh name ending in `name`.
std::string lame_mp3(const Bytes& wave, const std::string& name, int kbps);
// An MP3 file made by lame from a 441 Hz tone of 2 seconds, 44.1 kHz stereo, made once.
const std::string& lame_tone_mp3();
constexpr double lame_tone_hz = 441.0;

// The disk output from its first sounding buffer on.
Bytes from_first_sound(const Bytes& output);

// Checks that `actual` begins with `expected` and is silent after it; reports the first
// differing byte.
::testing::AssertionResult starts_with_then_silence(const Bytes& actual, const Bytes& expected);

}  // namespace cadenza::test_support
