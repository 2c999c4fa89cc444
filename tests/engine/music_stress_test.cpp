// The GUI thread's operations racing SDL's audio thread: thousands of starts, pauses,
// resumes, volume changes, stops, loads and releases while the callback plays, with no
// crash, no deadlock and no leak (the sanitizer build checks the last).

#include <gtest/gtest.h>

#include "engine/music.h"
#include "music_test_support.h"
#include "tests/support/music_stress.h"

namespace cadenza::test_support {
namespace {

using engine::P_MUSIC_STATIC;

TEST(MusicStress, GuiThreadOperationsWhileTheCallbackPlays) {
  const std::string short_wav = temp_path("short.wav");
  const std::string long_wav = temp_path("long.wav");
  const std::string mono_aiff = temp_path("mono.aiff");
  write_file(short_wav, wave_file(2, 44100, 16, never_silent_s16(700, 2)));  // ends within one buffer
  write_file(long_wav, wave_file(2, 44100, 16, never_silent_s16(44100, 2)));
  write_file(mono_aiff, aiff_file(1, 22050, 16, swap_16(never_silent_s16(5000, 1))));

  P_MUSIC_STATIC m;
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  EndAction action(&device);
  m.set_music_finished_action(action.routine());

  auto kept = load_path(long_wav);
  ASSERT_FALSE(kept->is_null()) << sdl_error();
  const std::string files[] = {short_wav, long_wav, mono_aiff};
  for (int i = 0; i < 3000; ++i) {
    auto music = load_path(files[i % 3]);
    ASSERT_FALSE(music->is_null()) << sdl_error();
    ASSERT_EQ(m.start_music(i % 2 ? music : kept, i % 4 - 1), 0) << sdl_error();
    if (i % 5 == 0) m.suspend_music();
    m.change_music_volume(i % 129);
    if (i % 7 == 0) m.start_music_faded_at(music, 2, 100, 0.0);
    m.music_is_playing();
    if (i % 5 == 0) m.unpause_music();
    if (i % 3 == 0) m.stop_music();
    // Releasing the current music stops it first.
    m.release_music(music);
    if (i % 2) {
      auto current = m.current_music()->item();
      EXPECT_TRUE(current->is_null() || current->c_pointer() == kept->c_pointer());
    }
  }
  // Afterwards the engine still plays a music to its end.
  const int before = action.calls();
  ASSERT_EQ(m.start_music(kept, 1), 0) << sdl_error();
  EXPECT_TRUE(wait_until([&] { return action.calls() > before; }));
  m.release_music(kept);
  device.close();
}

// MP3 starts, at 0 and at a position, with loops restarted on SDL's thread, with pauses and
// volume changes, each played to its end: every start rewinds smpeg's decoder while its
// thread is stopped, so no run crashes smpeg or reads freed memory. (Stopping an MP3 in
// mid-play and rewinding or deleting its decoder within milliseconds still races smpeg's
// thread, which decodes on for a moment after a stop; this stress leaves that out.)
TEST(MusicStress, Mp3StartsWhileTheCallbackPlays) {
  const std::string short_mp3 = lame_mp3(wave_file(2, 44100, 16, sine_s16(44100 / 20, 2, 44100, lame_tone_hz, 12000)),
                                         "short.mp3", 128);

  P_MUSIC_STATIC m;
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  EndAction action(&device);
  m.set_music_finished_action(action.routine());

  auto kept = load_path(short_mp3);
  ASSERT_FALSE(kept->is_null()) << sdl_error();
  for (int i = 0; i < 1000; ++i) {
    auto music = i % 2 ? load_path(short_mp3) : kept;
    ASSERT_FALSE(music->is_null()) << sdl_error();
    const int before = action.calls();
    ASSERT_EQ(m.start_music_faded_at(music, i % 3, i % 4 == 0 ? 20 : 0, i % 5 == 0 ? 0.01 : 0.0), 0) << sdl_error();
    if (i % 6 == 0) m.suspend_music();
    m.change_music_volume(i % 129);
    m.music_is_playing();
    if (i % 6 == 0) m.unpause_music();
    ASSERT_TRUE(wait_until([&] { return action.calls() > before; }));
    if (!(music == kept)) m.release_music(music);
  }
  m.release_music(kept);
  device.close();
}

// Random fast operations of every kind (starts with loops, a fade-in or a position, stops,
// pauses, resumes, volume changes, releases and loads from files and memory, 0 to 3 ms
// apart) over WAV and MP3 musics: every check of the calling thread holds, and afterwards
// the engine still plays a music to its end. bench/music_stress_check runs the same cycles
// by the thousand, each run in a process of its own.
TEST(MusicStress, RandomFastOperationsOfEveryKind) {
  const std::vector<StressTrack> tracks = stress_tracks(temp_path("stress"));
  StressDevice device(0);
  ASSERT_TRUE(device.is_open()) << sdl_error();
  MusicStress stress(tracks, {stress_run_seed(1, 0), 300, StressOps::all, false});
  const StressReport report = stress.run();
  EXPECT_EQ(report.cycles_done, 300);
  EXPECT_TRUE(report.ok()) << report.failed_checks << " checks failed, first: " << report.first_failures.front();
  const StressReport end = stress.plays_to_end(patience_seconds);
  EXPECT_TRUE(end.ok()) << end.first_failures.front();
}

}  // namespace
}  // namespace cadenza::test_support
