// ResampledOutput alone, fed from memory: it makes the whole rate change (its delay flushed
// at the end), ends cleanly, starts afresh on restart, and puts out every device format the
// engine accepts.

#include <gtest/gtest.h>

#include <SDL_audio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/resampled_output.h"
#include "tests/support/signals.h"
#include "tests/support/tone_analysis.h"

namespace cadenza::test_support {
namespace {

using engine::ResampledOutput;

// 16-bit native input served from memory, in pulls of at most what is asked.
struct Input {
  std::vector<int16_t> samples;
  int channels;
  std::size_t next_frame = 0;
  int pulls = 0;

  static int32_t pull(void* context, int16_t* into, int32_t max_frames) {
    auto& in = *static_cast<Input*>(context);
    ++in.pulls;
    const std::size_t frames = in.samples.size() / static_cast<std::size_t>(in.channels);
    const std::size_t n = std::min(frames - in.next_frame, static_cast<std::size_t>(std::max(max_frames, 0)));
    if (n > 0)
      std::memcpy(into, in.samples.data() + in.next_frame * static_cast<std::size_t>(in.channels),
                  n * static_cast<std::size_t>(in.channels) * sizeof(int16_t));
    in.next_frame += n;
    return static_cast<int32_t>(n);
  }
};

std::vector<int16_t> samples_of(const Bytes& s16le) {
  std::vector<int16_t> out(s16le.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(s16le[2 * i] | s16le[2 * i + 1] << 8));
  return out;
}

Input tone_input(int frames, int channels, int rate, double hz) {
  return Input{samples_of(sine_s16(frames, channels, rate, hz, 12000)), channels};
}

// Everything `output` makes in requests of `request` bytes until a request comes back
// short of the whole frames it asked for.
Bytes produce_all(ResampledOutput& output, Input& input, int32_t request = 4096) {
  const int32_t whole = request / output.frame_bytes() * output.frame_bytes();
  Bytes out;
  for (;;) {
    const int32_t made = output.produce(request, &Input::pull, &input);
    const auto* bytes = static_cast<const uint8_t*>(output.output()->c_pointer());
    out.insert(out.end(), bytes, bytes + made);
    if (made < whole) return out;
  }
}

struct Rates {
  int in, out, channels, frames;
};

// The output of N input frames is N * out / in frames within a few, its delay flushed: the
// tone sounds to the end, and once drained the output makes nothing more. Requests of every
// size are answered in whole frames.
TEST(ResampledOutput, MakesTheWholeRateChangeAndEndsDrained) {
  const Rates cases[] = {
      {48000, 44100, 2, 48000}, {32000, 44100, 1, 10007}, {8000, 44100, 2, 8000}, {96000, 44100, 1, 96001},
      {22000, 44100, 2, 4411},  {44100, 48000, 2, 30000}, {16000, 44100, 1, 1},   {24000, 44100, 2, 5000},
  };
  for (const Rates& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + " to " + std::to_string(c.out) + ", " + std::to_string(c.frames) + " frames");
    auto output = ResampledOutput::create(c.in, c.out, c.channels, AUDIO_S16SYS);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->frame_bytes(), 2 * c.channels);
    for (int32_t request : {4096, 4 * 1000 + 3, 8}) {
      SCOPED_TRACE(request);
      Input input = tone_input(c.frames, c.channels, c.in, 440.0);
      output->restart();
      const Bytes out = produce_all(*output, input, request);
      ASSERT_EQ(out.size() % static_cast<std::size_t>(output->frame_bytes()), 0u);
      const double frames = static_cast<double>(out.size()) / output->frame_bytes();
      EXPECT_NEAR(frames, static_cast<double>(c.frames) * c.out / c.in, 2.0);
      EXPECT_TRUE(output->drained());
      EXPECT_EQ(input.next_frame, static_cast<std::size_t>(c.frames));
      EXPECT_EQ(output->produce(request, &Input::pull, &input), 0);
    }
  }
}

// No input at all gives no output, and a request shorter than a frame takes nothing.
TEST(ResampledOutput, EmptyInputAndShortRequests) {
  auto output = ResampledOutput::create(48000, 44100, 2, AUDIO_S16SYS);
  ASSERT_TRUE(output);
  Input input = tone_input(1000, 2, 48000, 440.0);
  EXPECT_EQ(output->produce(3, &Input::pull, &input), 0);
  EXPECT_EQ(output->produce(0, &Input::pull, &input), 0);
  EXPECT_EQ(input.pulls, 0);
  EXPECT_FALSE(output->drained());
  Input none{{}, 2};
  EXPECT_EQ(output->produce(4096, &Input::pull, &none), 0);
  EXPECT_TRUE(output->drained());
}

// A restart forgets the input and the resampler's state, at the end or in mid-output: what
// follows is, byte for byte, what the first start made.
TEST(ResampledOutput, RestartMakesTheSameBytesAgain) {
  auto output = ResampledOutput::create(48000, 44100, 2, AUDIO_S16SYS);
  ASSERT_TRUE(output);
  Input input{samples_of(never_silent_s16(20011, 2)), 2};
  const Bytes first = produce_all(*output, input);
  ASSERT_GT(first.size(), 4096u * 4);
  for (int buffers_before : {0, 1, 3}) {
    SCOPED_TRACE(buffers_before);
    output->restart();
    input.next_frame = 0;
    for (int i = 0; i < buffers_before; ++i) output->produce(4096, &Input::pull, &input);
    output->restart();
    input.next_frame = 0;
    EXPECT_FALSE(output->drained());
    EXPECT_TRUE(produce_all(*output, input) == first);
  }
}

struct DeviceFormat {
  uint16_t format;
  int channels;
};

// Every device format the engine accepts: whole frames of that format, as many as 16-bit
// output gives, holding the tone at its pitch and level on every channel.
TEST(ResampledOutput, EveryDeviceFormatCarriesTheTone) {
  const DeviceFormat cases[] = {
      {AUDIO_U8, 1},     {AUDIO_U8, 2},     {AUDIO_S8, 1},     {AUDIO_S8, 2},
      {AUDIO_S16LSB, 1}, {AUDIO_S16LSB, 2}, {AUDIO_S16MSB, 1}, {AUDIO_S16MSB, 2},
  };
  constexpr int in_rate = 48000, out_rate = 44100;
  for (const DeviceFormat& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.channels) + " channels");
    const int bytes = (c.format & 0xFF) / 8;
    auto native = ResampledOutput::create(in_rate, out_rate, c.channels, AUDIO_S16SYS);
    auto output = ResampledOutput::create(in_rate, out_rate, c.channels, c.format);
    ASSERT_TRUE(native && output);
    EXPECT_EQ(output->frame_bytes(), bytes * c.channels);
    Input for_native = tone_input(in_rate, c.channels, in_rate, 1000.0), input = for_native;
    const std::size_t frames = produce_all(*native, for_native).size() / static_cast<std::size_t>(2 * c.channels);
    // A request of 1024 frames of this format.
    const Bytes out = produce_all(*output, input, 1024 * output->frame_bytes());
    EXPECT_EQ(out.size(), frames * static_cast<std::size_t>(output->frame_bytes()));
    for (int channel = 0; channel < c.channels; ++channel) {
      SCOPED_TRACE(channel);
      const std::vector<double> samples = channel_samples(out, c.format, c.channels, channel);
      EXPECT_NEAR(tone_frequency(samples, out_rate, out_rate / 10, out_rate * 9 / 10), 1000.0, 5.0);
      EXPECT_NEAR(20 * std::log10(rms(samples, out_rate / 10, out_rate * 9 / 10) / (12000 / std::sqrt(2.0))), 0.0, 0.5);
    }
  }
}

// Rates or channels soxr cannot take give no converter.
TEST(ResampledOutput, ImpossibleConvertersAreRefused) {
  EXPECT_FALSE(ResampledOutput::create(0, 44100, 2, AUDIO_S16SYS));
  EXPECT_FALSE(ResampledOutput::create(48000, 0, 2, AUDIO_S16SYS));
  EXPECT_FALSE(ResampledOutput::create(48000, 44100, 0, AUDIO_S16SYS));
}

}  // namespace
}  // namespace cadenza::test_support
