// SDL_BuildAudioCVT kept to the plans it can make: the rate steps worked out without SDL
// agree with SDL's own plan wherever SDL can be asked, the format and channel steps stay
// few, and files at extreme rates are refused before SDL sees them, at every device rate,
// powers of two included. This binary counts the calls of SDL_BuildAudioCVT.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/resampled_output.h"
#include "engine/sdl_rate_steps.h"
#include "tests/engine/wave_stream_support.h"
#include "tests/support/counted_conversion_builds.h"
#include "tests/support/memory_stream.h"

namespace cadenza::test_support {
namespace {

using engine::sdl_rate_steps;
using engine::sdl_reaches_rate;

constexpr int32_t largest_rate = 2147483647;
// The lowest higher rate at which SDL's lower rate can reach 2^31, the last value its
// doubling holds: 2^31 / 100 and 2,147,483,600 / 100 are both 21,474,836.
constexpr int32_t lowest_wrapping_rate = 2147483600;

struct SdlPlan {
  int result;
  int entries;  // before the null entry that ends the plan
  double len_ratio;
};

// SDL's own plan, built on a block of 1024 bytes. The structure is 84 bytes and SDL writes a
// long plan on past its table of 10 without looking, so a plan of up to 245 entries stays
// inside the block and is counted there (filter_index is no guide: it follows the table,
// and the null entry that ends a plan of exactly 10 steps lands on it).
SdlPlan sdl_plan(uint16_t format, int channels, int rate, uint16_t to_format, int to_channels, int to_rate) {
  alignas(8) unsigned char block[1024] = {};
  auto* cvt = reinterpret_cast<SDL_AudioCVT*>(block);
  SdlPlan plan{};
  plan.result = SDL_BuildAudioCVT(cvt, format, uint8_t(channels), rate, to_format, uint8_t(to_channels), to_rate);
  const std::size_t filters = offsetof(SDL_AudioCVT, filters);
  for (std::size_t at = filters; at + 4 <= sizeof block; at += 4) {
    uint32_t entry;
    std::memcpy(&entry, block + at, 4);
    if (entry == 0) break;
    ++plan.entries;
  }
  plan.len_ratio = cvt->len_ratio;
  return plan;
}

// Device rates: every power of two with its neighbours, the usual rates, and the largest.
std::vector<int32_t> device_rates() {
  std::vector<int32_t> rates = {
      8000, 11025, 22050, 44100, 48000, 96000, lowest_wrapping_rate - 1, lowest_wrapping_rate, largest_rate};
  for (int k = 0; k <= 30; ++k) {
    for (int64_t near : {-1, 0, 1}) {
      const int64_t rate = (int64_t{1} << k) + near;
      if (rate >= 1 && rate <= largest_rate) rates.push_back(int32_t(rate));
    }
  }
  return rates;
}

// File rates at the edges: the device rates and the edges of SDL's rule in hundreds.
std::vector<int32_t> edge_rates() {
  std::vector<int32_t> rates = device_rates();
  for (int32_t rate : {2, 3, 99, 100, 101, 199, 200, 345, 346, 44199, 44200, 2147483547, 2147483548, 2147483646})
    rates.push_back(rate);
  return rates;
}

// File rates: the edges and a spread in between.
std::vector<int32_t> file_rates() {
  std::vector<int32_t> rates = edge_rates();
  uint32_t x = 12345;
  for (int i = 0; i < 200; ++i) {
    x = x * 1103515245u + 12345u;
    rates.push_back(int32_t(x % uint32_t(largest_rate)) + 1);
  }
  return rates;
}

TEST(SdlRateSteps, AgreeWithSdlsPlanWhereverSdlCanBeAsked) {
  int asked = 0;
  int wrapping = 0;
  for (int32_t file : file_rates()) {
    for (int32_t device : device_rates()) {
      SCOPED_TRACE(std::to_string(file) + " Hz to " + std::to_string(device) + " Hz");
      const std::optional<int32_t> steps = sdl_rate_steps(file, device);
      if (!steps) {
        EXPECT_GE(std::max(file, device), lowest_wrapping_rate);
        ++wrapping;
        continue;
      }
      // The same format and channels on both sides: every step SDL plans is a rate step.
      const SdlPlan plan = sdl_plan(AUDIO_S16LSB, 2, file, AUDIO_S16LSB, 2, device);
      ASSERT_GE(plan.result, 0);
      EXPECT_EQ(plan.entries, *steps);
      EXPECT_EQ(plan.len_ratio, std::ldexp(1.0, file < device ? *steps : -*steps));
      ++asked;
    }
  }
  EXPECT_GT(asked, 30000);
  EXPECT_GT(wrapping, 100);
}

TEST(SdlRateSteps, RefuseWhatSdlCannotPlan) {
  struct Case {
    int32_t file;
    int32_t device;
  };
  const std::vector<Case> cases = {
      {largest_rate, 8192}, {largest_rate, 65536}, {lowest_wrapping_rate, 16384},
      {largest_rate, 1},    {1, largest_rate},     {largest_rate, 4194304},
      {0, 44100},           {-44100, 44100},       {44100, -5},
      {44100, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sdl_rate_steps(c.file, c.device), std::nullopt) << c.file << " Hz to " << c.device << " Hz";
  }
  EXPECT_EQ(sdl_rate_steps(lowest_wrapping_rate - 1, 8192), 17);
  EXPECT_EQ(sdl_rate_steps(largest_rate, 44100), 15);
}

// The format and channel steps of any file the parsers accept, to any device format: at
// most 9. With at most 9 rate steps a trial plan has at most 18 entries.
TEST(SdlRateSteps, FormatAndChannelStepsAreAtMostNine) {
  int widest = 0;
  for (uint16_t format : {AUDIO_U8, AUDIO_S8, AUDIO_S16LSB, AUDIO_S16MSB}) {
    for (int channels = 1; channels <= 255; ++channels) {
      for (uint16_t to_format : {AUDIO_U8, AUDIO_S8, AUDIO_U16LSB, AUDIO_S16LSB, AUDIO_U16MSB, AUDIO_S16MSB}) {
        for (int to_channels : {1, 2, 4, 6}) {
          widest = std::max(widest, sdl_plan(format, channels, 44100, to_format, to_channels, 44100).entries);
        }
      }
    }
  }
  EXPECT_EQ(widest, 9);  // 128 channels of unsigned 8-bit to a mono 16-bit device
}

using WaveConversionTest = WaveStreamTest;

enum class Outcome { refused_before_sdl, refused_by_sdls_plan, opens };

struct RateCase {
  uint32_t rate;
  uint16_t bits;
  uint16_t channels;
  int32_t device_rate;
  uint16_t device_format;
  int32_t device_channels;
  Outcome outcome;
};

// How many times an open asks SDL: not at all, for the trial only, or for the trial and
// the stream's own conversion.
// SDL's builds for an open: the trial of its whole plan and the stream's conversion; for a
// stream that the resampler takes, also the trial of the stream's own plan at its rate, and
// the conversion of the resampler's 16-bit output to a device format of another kind.
int builds_for(Outcome outcome, int32_t rate, int32_t device_rate, uint16_t device_format) {
  switch (outcome) {
    case Outcome::refused_before_sdl: return 0;
    case Outcome::refused_by_sdls_plan: return 1;
    case Outcome::opens:
      if (sdl_reaches_rate(rate, device_rate)) return 2;
      return device_format == AUDIO_S16SYS ? 3 : 4;
  }
  return -1;
}

TEST_F(WaveConversionTest, ExtremeRatesAreRefusedBeforeSdlSeesThem) {
  std::vector<RateCase> cases;
  for (uint32_t rate : {0x3FFFFFFFu, 0x40000000u, 0x7FFFFFFFu}) {
    for (int32_t device : {8192, 32768, 65536, 44100}) {
      cases.push_back({rate, 16, 2, device, AUDIO_S16LSB, 2, Outcome::refused_before_sdl});
      cases.push_back({rate, 8, 1, device, AUDIO_U8, 1, Outcome::refused_before_sdl});
    }
  }
  const std::vector<RateCase> more = {
      // Near 2^31 at a 2^22 Hz device: 9 halvings take it to 2^31, the tenth wraps; 2^30 is 8.
      {0x7FFFFFFFu, 16, 2, 4194304, AUDIO_S16LSB, 2, Outcome::refused_before_sdl},
      {0x40000000u, 16, 2, 4194304, AUDIO_S16LSB, 2, Outcome::opens},
      // 8 halvings and 3 format and channel steps: SDL's plan is too long.
      {0x40000000u, 16, 2, 4194304, AUDIO_U8, 1, Outcome::refused_by_sdls_plan},
      // Ordinary files at devices of powers of two.
      {44100, 16, 2, 8192, AUDIO_S16LSB, 2, Outcome::opens},
      {22050, 8, 1, 65536, AUDIO_S16LSB, 2, Outcome::opens},
      {8000, 16, 1, 16384, AUDIO_U8, 1, Outcome::opens},
      // 8-bit mono to 16-bit stereo at 44.1 kHz: 346 Hz is 6 doublings and 3 other steps, 345 Hz 7.
      {346, 8, 1, 44100, AUDIO_S16LSB, 2, Outcome::opens},
      {345, 8, 1, 44100, AUDIO_S16LSB, 2, Outcome::refused_by_sdls_plan},
      // 10 doublings of the rate alone: refused without a trial.
      {100, 16, 2, 102400, AUDIO_S16LSB, 2, Outcome::refused_before_sdl},
      {200, 16, 2, 102400, AUDIO_S16LSB, 2, Outcome::opens},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  for (const RateCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + "-bit, " + std::to_string(c.channels) + " channels, " +
                 std::to_string(c.rate) + " Hz to a device of " + std::to_string(c.device_rate) + " Hz, format " +
                 std::to_string(c.device_format) + ", " + std::to_string(c.device_channels) + " channels");
    use_output(c.device_rate, c.device_format, c.device_channels);
    MemoryStream in_memory(wave_file(c.channels, c.rate, c.bits, pattern(64)));
    const int builds_before = conversion_builds();
    auto stream = open(in_memory.rw(), 0);
    EXPECT_EQ(conversion_builds() - builds_before, builds_for(c.outcome, c.rate, c.device_rate, c.device_format));
    if (c.outcome == Outcome::opens) {
      ASSERT_FALSE(stream->is_null()) << error();
      const SDL_AudioCVT& cvt = cvt_of(stream);
      EXPECT_LE(cvt.filter_index, 9);
      EXPECT_EQ(cvt.filters[cvt.filter_index], nullptr);
      wave.release_wave_stream(stream);
    } else {
      EXPECT_TRUE(stream->is_null());
      EXPECT_EQ(error(), "Unsupported audio format (channels or sample rate)");
    }
  }
}

// Every edge rate against every device rate, powers of two included: a 16-bit stereo file
// to a 16-bit stereo device, so that every step is a rate step, opens exactly when its rate
// steps fit SDL's table, and SDL is asked only then.
TEST_F(WaveConversionTest, EveryEdgeRateAgainstEveryDeviceRateOpensExactlyWhenThePlanFits) {
  int opened = 0;
  for (int32_t device : device_rates()) {
    use_output(device, AUDIO_S16LSB, 2);
    for (int32_t file : edge_rates()) {
      SCOPED_TRACE(std::to_string(file) + " Hz to " + std::to_string(device) + " Hz");
      const std::optional<int32_t> steps = sdl_rate_steps(file, device);
      const bool fits = steps && *steps <= 9;
      MemoryStream in_memory(wave_file(2, uint32_t(file), 16, pattern(16)));
      const int builds_before = conversion_builds();
      auto stream = open(in_memory.rw(), 0);
      const bool resampled = !sdl_reaches_rate(file, device);
      EXPECT_EQ(conversion_builds() - builds_before, fits ? (resampled ? 3 : 2) : 0);
      ASSERT_EQ(stream->is_null(), !fits) << error();
      if (fits) {
        // SDL makes the rate steps only where they reach the device's rate exactly.
        EXPECT_EQ(cvt_of(stream).filter_index, resampled ? 0 : *steps);
        wave.release_wave_stream(stream);
        ++opened;
      }
    }
  }
  EXPECT_GT(opened, 500);
}

}  // namespace
}  // namespace cadenza::test_support
