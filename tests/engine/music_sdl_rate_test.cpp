// Music whose rate SDL's converter reaches alone (the device's rate, or a power of two from
// it) does not go through the resampler: its output stays byte for byte what SDL's own
// conversion makes of the data, mixed buffer by buffer as the engine mixes.

#include <gtest/gtest.h>

#include <string>

#include "rate_music.h"

namespace cadenza::test_support {
namespace {

struct SdlRate {
  Container container;
  int channels, rate, bits;
  int volume;
};

TEST(MusicSdlRates, PowerOfTwoRatesAreSdlsOwnConversion) {
  const SdlRate cases[] = {
      {Container::wav, 2, 22050, 16, 128}, {Container::wav, 1, 22050, 8, 128},  {Container::wav, 2, 11025, 16, 128},
      {Container::wav, 1, 11025, 8, 90},   {Container::wav, 2, 88200, 16, 128}, {Container::wav, 1, 88200, 8, 128},
      {Container::aiff, 2, 88200, 16, 90}, {Container::aiff, 1, 11025, 8, 128}, {Container::wav, 1, 44100, 8, 128},
  };
  for (const SdlRate& c : cases) {
    const std::string name = std::to_string(c.bits) + "bit_" + std::to_string(c.channels) + "ch_" +
                             std::to_string(c.rate) + (c.container == Container::wav ? ".wav" : ".aiff");
    SCOPED_TRACE(name);
    // An odd frame count, so that the last piece of every conversion is a short one.
    const RateMusic music = never_silent_music(c.container, c.channels, c.rate, c.bits, c.rate / 2 + 7);
    const Bytes out = play_file(music.file, name, 1, c.volume);
    EXPECT_TRUE(
        starts_with_then_silence(out, reference_output(music.samples, music.format, c.channels, c.rate, c.volume)));
  }
}

// At the device's own rate and format the output is the data itself.
TEST(MusicSdlRates, DeviceRateAndFormatIsTheDataItself) {
  const RateMusic music = never_silent_music(Container::wav, 2, 44100, 16, 44100 / 2 + 7);
  const Bytes out = play_file(music.file, "device.wav", 1);
  EXPECT_TRUE(starts_with_then_silence(out, music.samples));
}

}  // namespace
}  // namespace cadenza::test_support
