// WAV and AIFF music played end to end through SDL's disk driver: the file SDL writes is
// compared byte for byte with the same samples streamed directly over SDL.

#include <gtest/gtest.h>

#include <SDL.h>

#include "audio_gate.h"
#include "engine/music.h"
#include "music_test_support.h"

namespace cadenza::test_support {
namespace {

using engine::P_MUSIC_STATIC;

// A loaded music, released when the test ends.
struct Music {
  explicit Music(Ref<MusicPtr> m) : handle(std::move(m)) {}
  ~Music() {
    if (handle && !handle->is_null()) P_MUSIC_STATIC().release_music(handle);
  }
  Ref<MusicPtr> handle;
};

// Plays `music` with `loops` from start to its end-of-music action and returns SDL's output.
Bytes play_to_end(DiskDevice& device, const Ref<MusicPtr>& music, int loops, EndAction& action) {
  P_MUSIC_STATIC().set_music_finished_action(action.routine());
  EXPECT_EQ(P_MUSIC_STATIC().start_music(music, loops), 0) << sdl_error();
  EXPECT_TRUE(wait_until([&] { return action.calls() > 0; }));
  return device.close();
}

Bytes repeated(const Bytes& b, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), b.begin(), b.end());
  return out;
}

TEST(WavPlayback, DeviceFormatIsSampleExactAtEveryVolume) {
  const Bytes samples = never_silent_s16(10001, 2);
  for (int volume : {128, 127, 64, 3}) {
    SCOPED_TRACE(volume);
    DiskDevice device;
    ASSERT_TRUE(device.is_open()) << sdl_error();
    Music music(load_bytes(wave_file(2, 44100, 16, samples), "exact.wav"));
    ASSERT_FALSE(music.handle->is_null()) << sdl_error();
    P_MUSIC_STATIC().change_music_volume(volume);
    EndAction action(&device);
    const Bytes out = from_first_sound(play_to_end(device, music.handle, 1, action));
    EXPECT_TRUE(starts_with_then_silence(out, reference_output(samples, AUDIO_S16LSB, 2, 44100, volume)));
  }
}

struct Converted {
  const char* name;
  bool aiff;
  int channels, rate, bits;
  uint16_t format;
  int volume;
};

TEST(WavPlayback, OtherFormatsComeOutAsSdlConvertsThem) {
  const Converted cases[] = {
      {"u8_mono_22050.wav", false, 1, 22050, 8, AUDIO_U8, 128},
      {"u8_stereo_44100.wav", false, 2, 44100, 8, AUDIO_U8, 128},
      {"s16_mono_22050.wav", false, 1, 22050, 16, AUDIO_S16LSB, 128},
      {"s16_stereo_22050.wav", false, 2, 22050, 16, AUDIO_S16LSB, 90},
      {"s16_stereo_44100.aiff", true, 2, 44100, 16, AUDIO_S16MSB, 128},
      {"s8_mono_22050.aiff", true, 1, 22050, 8, AUDIO_S8, 128},
      {"s16_mono_11025.aiff", true, 1, 11025, 16, AUDIO_S16MSB, 100},
  };
  for (const Converted& c : cases) {
    SCOPED_TRACE(c.name);
    const int frames = 9001;
    Bytes samples = c.bits == 16 ? never_silent_s16(frames, c.channels)
                                 : never_silent_8(frames, c.channels, c.format == AUDIO_U8 ? 0x80 : 0);
    if (c.format == AUDIO_S16MSB) samples = swap_16(samples);
    const Bytes file = c.aiff ? aiff_file(c.channels, c.rate, c.bits, samples)
                              : wave_file(c.channels, c.rate, c.bits, samples);
    DiskDevice device;
    ASSERT_TRUE(device.is_open()) << sdl_error();
    Music music(load_bytes(file, c.name));
    ASSERT_FALSE(music.handle->is_null()) << sdl_error();
    P_MUSIC_STATIC().change_music_volume(c.volume);
    EndAction action(&device);
    const Bytes out = from_first_sound(play_to_end(device, music.handle, 1, action));
    EXPECT_TRUE(starts_with_then_silence(out, reference_output(samples, c.format, c.channels, c.rate, c.volume)));
  }
}

// A music of a little over 20 buffers ends inside a buffer: each loop goes on in
// that same buffer, and the action runs once, on SDL's thread, after the last play.
TEST(WavPlayback, LoopCountsPlayTheMusicAndRunTheActionOnceAfterTheLastPlay) {
  const Bytes samples = never_silent_s16(20512, 2);
  const Bytes plain(samples);  // at volume 128 the music is the samples themselves
  for (auto [loops, plays] : {std::pair{1, 1}, {0, 1}, {2, 3}}) {
    SCOPED_TRACE(loops);
    DiskDevice device;
    ASSERT_TRUE(device.is_open()) << sdl_error();
    Music music(load_bytes(wave_file(2, 44100, 16, samples), "loops.wav"));
    ASSERT_FALSE(music.handle->is_null()) << sdl_error();
    EndAction action(&device);
    const Bytes output = play_to_end(device, music.handle, loops, action);
    const Bytes out = from_first_sound(output);
    EXPECT_TRUE(starts_with_then_silence(out, repeated(plain, plays)));
    EXPECT_EQ(action.calls(), 1);
    EXPECT_TRUE(action.ran_on_other_thread());
    // The action ran in the callback of the buffer where the last play ended: SDL had
    // written everything before it (less what stdio still held).
    const off_t start = static_cast<off_t>(output.size() - out.size());
    const off_t last_play = start + static_cast<off_t>(samples.size()) * (plays - 1);
    EXPECT_GT(action.written_when_run(), last_play);
    EXPECT_LE(action.written_when_run(), start + static_cast<off_t>(samples.size()) * plays);
    EXPECT_EQ(P_MUSIC_STATIC().music_is_playing(), 0);
  }
}

TEST(WavPlayback, NegativeLoopCountRepeatsUntilStopped) {
  const Bytes samples = never_silent_s16(3000, 2);
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  Music music(load_bytes(wave_file(2, 44100, 16, samples), "forever.wav"));
  EndAction action(&device);
  P_MUSIC_STATIC().set_music_finished_action(action.routine());
  const Bytes plays = repeated(samples, 20);
  ASSERT_EQ(P_MUSIC_STATIC().start_music(music.handle, -1), 0) << sdl_error();
  // Twenty plays of sound, counted from the music's first buffer: SDL writes silence from
  // the moment the device opens, as much of it as the load lets it before the music starts.
  ASSERT_TRUE(device.wait_for_sound(static_cast<off_t>(plays.size())));
  EXPECT_EQ(P_MUSIC_STATIC().music_is_playing(), 1);
  EXPECT_EQ(P_MUSIC_STATIC().stop_music(), 0);
  EXPECT_EQ(P_MUSIC_STATIC().music_is_playing(), 0);
  const Bytes out = from_first_sound(device.close());
  ASSERT_GE(out.size(), plays.size());
  EXPECT_TRUE(std::equal(plays.begin(), plays.end(), out.begin()));
  EXPECT_EQ(action.calls(), 0);
}

// Pausing stops adding the music; resuming goes on at the sample where it stopped. SDL's
// thread is held after the 64th buffer of music while the music pauses, and after 64
// silent buffers while it resumes, so that the pause falls at a known place of the output.
TEST(WavPlayback, PauseLeavesSilenceAndResumeContinuesWhereItStopped) {
  const Bytes samples = never_silent_s16(44100 * 4, 2);
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  Music music(load_bytes(wave_file(2, 44100, 16, samples), "pause.wav"));
  EndAction action(&device);
  P_MUSIC_STATIC().set_music_finished_action(action.routine());
  AudioGate gate;
  gate.hold_after(after_sounding_buffers(64));
  ASSERT_EQ(P_MUSIC_STATIC().start_music(music.handle, 1), 0);
  ASSERT_TRUE(gate.wait_until_held());
  P_MUSIC_STATIC().suspend_music();
  EXPECT_EQ(P_MUSIC_STATIC().music_is_paused(), 1);
  gate.release();
  EXPECT_EQ(P_MUSIC_STATIC().music_is_playing(), 1);  // a paused music still plays
  gate.hold_after(after_silent_buffers(64));
  ASSERT_TRUE(gate.wait_until_held());
  P_MUSIC_STATIC().unpause_music();
  EXPECT_EQ(P_MUSIC_STATIC().music_is_paused(), 0);
  gate.release();
  ASSERT_TRUE(wait_until([&] { return action.calls() > 0; }));
  const Bytes out = from_first_sound(device.close());

  // The buffers that hold music, in order, are the music itself; between them lies a run
  // of at least the 64 silent buffers of the pause.
  Bytes music_part;
  std::size_t silent_run = 0, longest_gap = 0;
  for (std::size_t at = 0; at < out.size(); at += buffer_bytes) {
    Bytes block(out.begin() + static_cast<std::ptrdiff_t>(at),
                out.begin() + static_cast<std::ptrdiff_t>(std::min(out.size(), at + buffer_bytes)));
    if (silent_from(block, 0)) {
      ++silent_run;
      continue;
    }
    if (!music_part.empty()) longest_gap = std::max(longest_gap, silent_run);
    silent_run = 0;
    music_part.insert(music_part.end(), block.begin(), block.end());
  }
  EXPECT_GE(longest_gap, 64u);
  EXPECT_TRUE(starts_with_then_silence(music_part, reference_output(samples, AUDIO_S16LSB, 2, 44100, 128)));
}

// 1000 ms at 23 ms per buffer is 43 steps: buffer k of the fade gets k/43 of the level.
TEST(WavPlayback, FadeInRampsOverFortyThreeBuffers) {
  const Bytes samples = never_silent_s16(1024 * 60, 2);
  for (int level : {128, 100}) {
    SCOPED_TRACE(level);
    DiskDevice device;
    ASSERT_TRUE(device.is_open()) << sdl_error();
    Music music(load_bytes(wave_file(2, 44100, 16, samples), "fade.wav"));
    P_MUSIC_STATIC().change_music_volume(level);
    EndAction action(&device);
    P_MUSIC_STATIC().set_music_finished_action(action.routine());
    ASSERT_EQ(P_MUSIC_STATIC().start_music_faded_at(music.handle, 1, 1000, 0.0), 0) << sdl_error();
    ASSERT_TRUE(wait_until([&] { return action.calls() > 0; }));
    const Bytes out = from_first_sound(device.close());

    Bytes expected;
    for (int k = 1; k <= 60; ++k) {
      const Bytes chunk(samples.begin() + (k - 1) * buffer_bytes, samples.begin() + k * buffer_bytes);
      const Bytes step = mixed(chunk, k <= 43 ? k * level / 43 : level);
      expected.insert(expected.end(), step.begin(), step.end());
    }
    EXPECT_TRUE(starts_with_then_silence(out, expected));
  }
}

// A fade shorter than one buffer has no step of its own: it ends at the music level.
TEST(WavPlayback, FadeShorterThanOneBufferEndsAtTheMusicLevel) {
  const Bytes samples = never_silent_s16(5000, 2);
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  Music music(load_bytes(wave_file(2, 44100, 16, samples), "short_fade.wav"));
  P_MUSIC_STATIC().change_music_volume(77);
  EndAction action(&device);
  P_MUSIC_STATIC().set_music_finished_action(action.routine());
  ASSERT_EQ(P_MUSIC_STATIC().start_music_faded_at(music.handle, 1, 10, 0.0), 0) << sdl_error();
  ASSERT_TRUE(wait_until([&] { return action.calls() > 0; }));
  const Bytes out = from_first_sound(device.close());
  EXPECT_TRUE(starts_with_then_silence(out, reference_output(samples, AUDIO_S16LSB, 2, 44100, 77)));
}

// A new start while a music plays stops it without its action; a start also ends a pause.
TEST(WavPlayback, StartingAnotherMusicStopsTheCurrentOneWithoutItsAction) {
  const Bytes first = never_silent_s16(44100 * 5, 2);
  const Bytes second = never_silent_s16(3000, 2);
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  Music a(load_bytes(wave_file(2, 44100, 16, first), "a.wav"));
  Music b(load_bytes(wave_file(2, 44100, 16, second), "b.wav"));
  EndAction action(&device);
  P_MUSIC_STATIC().set_music_finished_action(action.routine());
  // SDL's thread is held after the first buffer of the first music while it pauses, so
  // that it neither goes on nor ends before the second one starts.
  AudioGate gate;
  gate.hold_after(after_sounding_buffers(1));
  ASSERT_EQ(P_MUSIC_STATIC().start_music(a.handle, 1), 0);
  ASSERT_TRUE(gate.wait_until_held());
  P_MUSIC_STATIC().suspend_music();
  gate.release();
  ASSERT_EQ(P_MUSIC_STATIC().start_music(b.handle, 1), 0);
  EXPECT_EQ(P_MUSIC_STATIC().music_is_paused(), 0);
  ASSERT_TRUE(wait_until([&] { return action.calls() > 0; }));
  const Bytes out = from_first_sound(device.close());
  EXPECT_EQ(action.calls(), 1);
  // The first music's first buffer, silence while it was paused, then the second music.
  ASSERT_GE(out.size(), static_cast<std::size_t>(buffer_bytes));
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + buffer_bytes, out.begin()));
  EXPECT_TRUE(starts_with_then_silence(from_first_sound(Bytes(out.begin() + buffer_bytes, out.end())), second));
}

}  // namespace
}  // namespace cadenza::test_support
