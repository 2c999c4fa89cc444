#pragma once
// A test fixture around P_WAVESTREAM_STATIC: the device format the streams convert to, and
// opening a stream the way the music loader does (the first four bytes read as the magic,
// the stream put back where it stood).

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/wave_stream.h"
#include "tests/support/audio_files.h"
#include "tests/support/signals.h"
#include "tests/support/temp_file.h"

namespace cadenza::test_support {

using engine::P_WAVESTREAM_STATIC;
using engine::RwopsPtr;
using engine::SpecArray;
using engine::WavStreamPtr;
using runtime::Ref;

class WaveStreamTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Music output as SDL granted it: the format the streams convert to.
  void use_output(int32_t rate, uint16_t format, int32_t channels);

  Ref<WavStreamPtr> open(SDL_RWops* rw, int32_t free_source);
  // Opens a real file through SDL_RWFromFile, with free_source 1.
  Ref<WavStreamPtr> open_file(const TempFile& file);
  // Releases a stream that the test opened (the fixture releases what is left at the end).
  void release(const Ref<WavStreamPtr>& stream);

  // Fills `len` bytes into a buffer that starts as `initial` (zeros by default); the
  // fill's result goes to `left`.
  std::vector<uint8_t> fill(int32_t len, int32_t& left, std::vector<uint8_t> initial = {});

  static std::string error() { return SDL_GetError(); }

  P_WAVESTREAM_STATIC wave;

 private:
  std::vector<Ref<WavStreamPtr>> opened_;
};

// The stream record's conversion and sample range.
SDL_AudioCVT& cvt_of(const Ref<WavStreamPtr>& stream);
int32_t start_of(const Ref<WavStreamPtr>& stream);
int32_t stop_of(const Ref<WavStreamPtr>& stream);

// What SDL makes of `samples` in (format, channels, rate) for the output format: its own
// SDL_BuildAudioCVT and SDL_ConvertAudio, then SDL_MixAudio into `initial` at `volume`.
std::vector<uint8_t> sdl_converted_mix(const std::string& samples, uint16_t format, int channels, int rate,
                                       uint16_t to_format, int to_channels, int to_rate, std::vector<uint8_t> initial,
                                       int volume = SDL_MIX_MAXVOLUME);

}  // namespace cadenza::test_support
