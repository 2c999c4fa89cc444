// Restarts of resampled music: every start, whether a loop's or a new Play after a Stop,
// begins with the resampler cleared, so that each play is the whole resampled music from its
// first frame and nothing of the play before it (the resampler's delay or its filter state)
// sounds in it. Each play is compared with libsoxr's output for the whole data made by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "audio_gate.h"
#include "engine/music.h"
#include "rate_music.h"

namespace cadenza::test_support {
namespace {

using engine::P_MUSIC_STATIC;

struct Resampled {
  const char* name;
  Container container;
  int channels, rate, bits;
};

constexpr Resampled musics[] = {
    {"s16_stereo_48000.wav", Container::wav, 2, 48000, 16},
    {"u8_mono_32000.wav", Container::wav, 1, 32000, 8},
    {"s16_mono_22000.aiff", Container::aiff, 1, 22000, 16},
};

// A little under half a second of data that never repeats within a buffer.
RateMusic music_of(const Resampled& m) { return never_silent_music(m.container, m.channels, m.rate, m.bits, 20011); }

Bytes repeated(const Bytes& b, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// One play, and a loop count of 2: three whole plays end to end, each of them the whole
// resampled music, the next one going on in the buffer where the last ended; at a volume
// below the full one each play is mixed at it.
TEST(ResampledRestarts, EveryLoopIsTheWholeResampledMusic) {
  struct Loops {
    int loops, plays, volume;
  };
  for (const Resampled& m : musics) {
    for (const Loops l : {Loops{1, 1, 128}, Loops{2, 3, 128}, Loops{1, 1, 77}}) {
      SCOPED_TRACE(std::string(m.name) + " loops " + std::to_string(l.loops) + " volume " + std::to_string(l.volume));
      const RateMusic music = music_of(m);
      const Bytes play = resampled_reference(music.samples, music.format, m.channels, m.rate);
      ASSERT_FALSE(play.empty());
      const Bytes out = play_file(music.file, m.name, l.loops, l.volume);
      EXPECT_TRUE(starts_with_then_silence(out, mixed(repeated(play, l.plays), l.volume)));
    }
  }
}

// The last play in `output` is `play` whole: it begins at a buffer's start, and only
// silence follows it.
::testing::AssertionResult ends_with_play_from_a_buffer_start(const Bytes& output, const Bytes& play) {
  std::size_t end = output.size();
  while (end > 0 && output[end - 1] == 0) --end;
  std::size_t play_end = play.size();
  while (play_end > 0 && play[play_end - 1] == 0) --play_end;
  if (end < play_end) return ::testing::AssertionFailure() << "the output is shorter than one play";
  const std::size_t start = end - play_end;
  if (start % buffer_bytes != 0)
    return ::testing::AssertionFailure() << "the last play begins at byte " << start % buffer_bytes << " of a buffer";
  const auto differ = std::mismatch(play.begin(), play.begin() + static_cast<std::ptrdiff_t>(play_end),
                                    output.begin() + static_cast<std::ptrdiff_t>(start));
  if (differ.first != play.begin() + static_cast<std::ptrdiff_t>(play_end))
    return ::testing::AssertionFailure() << "the last play differs at byte " << differ.first - play.begin() << " of "
                                         << play_end << " (buffer " << (differ.first - play.begin()) / buffer_bytes
                                         << ")";
  return ::testing::AssertionSuccess();
}

// A Stop in mid-play, then Play: from its first buffer on, the new play is what a first
// Play gives. SDL's thread is held after the fourth buffer of the first play while the music
// pauses, so that the Stop falls in mid-play however fast that thread runs: the resampler
// then holds input and filter state of the play the Stop interrupts.
TEST(ResampledRestarts, PlayAfterAStopInMidPlayIsAFirstPlay) {
  constexpr int played_buffers = 4;
  for (const Resampled& m : musics) {
    SCOPED_TRACE(m.name);
    const RateMusic music = music_of(m);
    const Bytes play = resampled_reference(music.samples, music.format, m.channels, m.rate);
    ASSERT_GT(play.size(), std::size_t{buffer_bytes} * (played_buffers + 2));
    DiskDevice device;
    ASSERT_TRUE(device.is_open()) << sdl_error();
    auto loaded = load_bytes(music.file, m.name);
    ASSERT_FALSE(loaded->is_null()) << sdl_error();
    EndAction action(&device);
    P_MUSIC_STATIC().set_music_finished_action(action.routine());
    {
      AudioGate gate;
      gate.hold_after(after_sounding_buffers(played_buffers));
      ASSERT_EQ(P_MUSIC_STATIC().start_music(loaded, 1), 0) << sdl_error();
      ASSERT_TRUE(gate.wait_until_held());
      P_MUSIC_STATIC().suspend_music();
      gate.release();
    }
    EXPECT_EQ(P_MUSIC_STATIC().stop_music(), 0);
    ASSERT_EQ(P_MUSIC_STATIC().start_music(loaded, 1), 0) << sdl_error();
    ASSERT_TRUE(wait_until([&] { return action.calls() > 0; }));
    const Bytes out = from_first_sound(device.close());
    P_MUSIC_STATIC().release_music(loaded);
    EXPECT_EQ(action.calls(), 1);
    const std::size_t interrupted = std::size_t{buffer_bytes} * played_buffers;
    ASSERT_GT(out.size(), interrupted);
    EXPECT_TRUE(std::equal(play.begin(), play.begin() + static_cast<std::ptrdiff_t>(interrupted), out.begin()));
    EXPECT_TRUE(ends_with_play_from_a_buffer_start(out, play));
  }
}

}  // namespace
}  // namespace cadenza::test_support
