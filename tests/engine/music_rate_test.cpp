// Music at every common sample rate, played to its end through the engine on the 44.1 kHz
// device, measured as a listener hears it: it lasts as long as the file does and sounds at
// the file's pitch. SDL reaches the device's rate alone only from rates a power of two
// away; every other rate goes through the resampler.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "rate_music.h"
#include "tests/support/tone_analysis.h"

namespace cadenza::test_support {
namespace {

constexpr int device_rate = 44100;
constexpr double tone_hz = 1000.0;

struct Layout {
  Container container;
  int channels, bits;
};

constexpr Layout layouts[] = {
    {Container::wav, 1, 8},  {Container::wav, 1, 16},  {Container::wav, 2, 8},  {Container::wav, 2, 16},
    {Container::aiff, 1, 8}, {Container::aiff, 1, 16}, {Container::aiff, 2, 8}, {Container::aiff, 2, 16},
};

std::string name_of(const Layout& l, int rate) {
  return std::to_string(l.bits) + "bit_" + (l.channels == 1 ? "mono_" : "stereo_") + std::to_string(rate) +
         (l.container == Container::wav ? ".wav" : ".aiff");
}

class MusicRate : public ::testing::TestWithParam<int> {};

// One second of a 1 kHz tone in every layout: the sound lasts the file's frames at the
// device's rate (within one 1024-frame buffer), and both channels carry the tone at its
// pitch (within 0.5%) and level (within 1 dB) over the middle of the output.
TEST_P(MusicRate, ToneLastsAsLongAsTheFileAtItsPitch) {
  const int rate = GetParam();
  for (const Layout& layout : layouts) {
    const std::string name = name_of(layout, rate);
    SCOPED_TRACE(name);
    const int frames = rate;
    const RateMusic music = tone_music(layout.container, layout.channels, rate, layout.bits, tone_hz, frames);
    const Bytes out = play_file(music.file, name, 1);
    ASSERT_FALSE(out.empty());

    const double expected_frames = static_cast<double>(frames) * device_rate / rate;
    EXPECT_NEAR(static_cast<double>(sounding_frames(out, AUDIO_S16LSB, 2)), expected_frames, 1024.0);
    const double level = (layout.bits == 8 ? 100 * 256 : 12000) / std::sqrt(2.0);
    const std::size_t from = device_rate / 10, to = device_rate * 9 / 10;
    for (int channel : {0, 1}) {
      SCOPED_TRACE(channel);
      const std::vector<double> samples = channel_samples(out, AUDIO_S16LSB, 2, channel);
      EXPECT_NEAR(tone_frequency(samples, device_rate, from, to), tone_hz, tone_hz * 0.005);
      EXPECT_NEAR(20 * std::log10(rms(samples, from, to) / level), 0.0, 1.0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, MusicRate,
                         ::testing::Values(8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Hz"; });

// The resampler keeps a tone pure: a 5 kHz 16-bit stereo tone from 48 and 32 kHz has THD+N
// of -60 dB or better over the steady middle of the output (the fit at 5 kHz also fails a
// tone that comes out at any other pitch).
TEST(MusicResampling, FiveKilohertzToneStaysPure) {
  for (int rate : {48000, 32000}) {
    SCOPED_TRACE(rate);
    const RateMusic music = tone_music(Container::wav, 2, rate, 16, 5000.0, rate);
    const Bytes out = play_file(music.file, "pure_" + std::to_string(rate) + ".wav", 1);
    ASSERT_FALSE(out.empty());
    for (int channel : {0, 1}) {
      SCOPED_TRACE(channel);
      const std::vector<double> samples = channel_samples(out, AUDIO_S16LSB, 2, channel);
      EXPECT_LE(thd_plus_n_db(samples, device_rate, 5000.0, device_rate / 10, device_rate * 9 / 10), -60.0);
    }
  }
}

}  // namespace
}  // namespace cadenza::test_support
