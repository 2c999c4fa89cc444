// The music part of the audio callback, one buffer at a time: SDL's thread is paused and
// the test calls the callback itself, so that each buffer's volume and each change of the
// music's state is seen exactly at the buffer where it falls. Also which of the music
// calls wait for SDL's audio lock.

#include <chrono>

#include "audio_lock_wait.h"
#include "mixer_fixture.h"
#include "music_test_support.h"

namespace cadenza::test_support {
namespace {

using namespace std::chrono_literals;
using bindings::PC_CAD_FADING;
using bindings::PD_CAD_MUSIC;

// 1000 ms of fade at 23 ms per buffer.
constexpr int32_t fade_ms = 1000;
constexpr int32_t fade_steps = 43;

class MusicBufferTest : public MixerTest {
 protected:
  void SetUp() override {
    MixerTest::SetUp();
    open_paused();
  }
  void TearDown() override {
    music.stop_music();
    if (handle && !handle->is_null()) music.release_music(handle);
    MixerTest::TearDown();
  }

  // Loads a WAV music of `frames` frames in the device's own format.
  void load(int frames) {
    samples = never_silent_s16(frames, 2);
    handle = load_bytes(wave_file(2, 44100, 16, samples), "buffer.wav");
    ASSERT_FALSE(handle->is_null()) << SDL_GetError();
  }

  // One callback into a silent buffer.
  std::vector<uint8_t> next_buffer() {
    std::vector<uint8_t> buffer(buffer_bytes);
    fill(buffer);
    return buffer;
  }

  // `into` with the music's bytes [from, from + n) mixed in at byte `at` at `volume`.
  std::vector<uint8_t> piece(std::vector<uint8_t> into, int32_t at, int32_t from, int32_t n, int32_t volume) {
    return mixed(std::move(into), at, samples.data() + from, n, volume);
  }
  // A whole buffer of the music from byte `from` at `volume`.
  std::vector<uint8_t> music_buffer(int32_t from, int32_t volume) {
    return piece(std::vector<uint8_t>(buffer_bytes), 0, from, buffer_bytes, volume);
  }

  Ref<PD_CAD_MUSIC> record() { return handle->item(); }

  P_MUSIC_STATIC music;
  Bytes samples;
  Ref<MusicPtr> handle;
};

TEST_F(MusicBufferTest, AVolumeChangeReachesTheMusicWhileItPlays) {
  load(frames * 4);
  ASSERT_EQ(music.start_music(handle, 1), 0) << SDL_GetError();
  EXPECT_EQ(next_buffer(), music_buffer(0, 128));
  int32_t from = buffer_bytes;
  for (int32_t level : {64, 0}) {
    SCOPED_TRACE(level);
    music.change_music_volume(level);
    EXPECT_EQ(next_buffer(), music_buffer(from, level));
    from += buffer_bytes;
  }
}

TEST_F(MusicBufferTest, StoppingDuringAFadeInEndsTheFade) {
  load(frames * 4);
  ASSERT_EQ(music.start_music_faded_at(handle, 1, fade_ms, 0.0), 0) << SDL_GetError();
  EXPECT_EQ(next_buffer(), music_buffer(0, 128 / fade_steps));
  EXPECT_EQ(record()->fade_state(), PC_CAD_FADING::cad_fading_in);
  EXPECT_EQ(music.stop_music(), 0);
  EXPECT_EQ(record()->fade_state(), PC_CAD_FADING::cad_no_fading);
}

// Starting the music that is current stops it first, and that stop must not undo the fade
// of the new start: the music begins again from its first sample and from silence.
TEST_F(MusicBufferTest, StartingTheCurrentMusicAgainWithAFadeFadesInFromSilence) {
  load(frames * 8);
  ASSERT_EQ(music.start_music_faded_at(handle, 1, fade_ms, 0.0), 0) << SDL_GetError();
  for (int32_t k = 1; k <= 4; ++k) next_buffer();
  ASSERT_EQ(music.start_music_faded_at(handle, 1, fade_ms, 0.0), 0) << SDL_GetError();
  EXPECT_EQ(record()->fade_state(), PC_CAD_FADING::cad_fading_in);
  EXPECT_EQ(record()->fade_steps_done(), 0);
  EXPECT_EQ(record()->fade_steps_total(), fade_steps);
  for (int32_t k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(next_buffer(), music_buffer((k - 1) * buffer_bytes, k * 128 / fade_steps));
  }
}

// A music of exactly one buffer has run out at the end of its first callback: it is still
// the current music until the next one restarts or ends it.
TEST_F(MusicBufferTest, MusicPlaysWhileLoopsRemainAfterItsStreamRanOut) {
  load(frames);
  for (auto [loops, playing] : {std::pair{3, 1}, {1, 0}}) {
    SCOPED_TRACE(loops);
    ASSERT_EQ(music.start_music(handle, loops), 0) << SDL_GetError();
    EXPECT_EQ(next_buffer(), music_buffer(0, 128));
    EXPECT_EQ(music.playback_active(), 0);
    EXPECT_EQ(music.music_is_playing(), playing);
  }
}

// A music of a buffer and a half with two loops and a fade of 10 steps: the fade steps on
// through both restarts, the one inside a buffer (where the rest of the buffer is a step of
// its own) and the one at a buffer's start.
TEST_F(MusicBufferTest, AFadeGoesOnAcrossLoopRestarts) {
  load(frames * 3 / 2);
  constexpr int32_t half = buffer_bytes / 2;
  ASSERT_EQ(music.start_music_faded_at(handle, 2, 230, 0.0), 0) << SDL_GetError();
  ASSERT_EQ(record()->fade_steps_total(), 10);
  auto volume = [](int32_t step) { return step * 128 / 10; };

  EXPECT_EQ(next_buffer(), music_buffer(0, volume(1)));
  // The first play ends halfway: the second begins in the same buffer.
  EXPECT_EQ(next_buffer(), piece(piece(std::vector<uint8_t>(buffer_bytes), 0, buffer_bytes, half, volume(2)), half, 0,
                                 half, volume(3)));
  EXPECT_EQ(record()->fade_state(), PC_CAD_FADING::cad_fading_in);
  // The second play ends with this buffer: the third begins with the next one.
  EXPECT_EQ(next_buffer(), piece(std::vector<uint8_t>(buffer_bytes), 0, half, buffer_bytes, volume(4)));
  EXPECT_EQ(next_buffer(), music_buffer(0, volume(5)));
  EXPECT_EQ(record()->fade_state(), PC_CAD_FADING::cad_fading_in);
  EXPECT_EQ(next_buffer(), piece(std::vector<uint8_t>(buffer_bytes), 0, buffer_bytes, half, volume(6)));
  EXPECT_EQ(music.music_is_playing(), 0);
}

TEST_F(MusicBufferTest, ReleaseAndTheFinishedActionWaitForTheAudioLock) {
  load(frames);
  void* address = handle->c_pointer();
  handle = nullptr;  // released by the call below
  const auto release = run_while_audio_locked(
      [address] { P_MUSIC_STATIC().release_music(pointer_from<MusicPtr>(address)); }, 200ms);
  EXPECT_TRUE(release.waited);
  EXPECT_TRUE(release.finished);

  const auto action = run_while_audio_locked(
      [] { P_MUSIC_STATIC().set_music_finished_action(pointer_from<NX_ROUTINE>(nullptr)); }, 200ms);
  EXPECT_TRUE(action.waited);
  EXPECT_TRUE(action.finished);
}

// SDL's thread reads the fade of the current music: a start of the current music with a
// fade writes it only once it holds the lock.
TEST_F(MusicBufferTest, AStartWritesTheFadeOfTheCurrentMusicUnderTheLock) {
  load(frames * 4);
  ASSERT_EQ(music.start_music(handle, 1), 0) << SDL_GetError();
  void* address = handle->c_pointer();
  int32_t state_while_waiting = -1;
  const auto start = run_while_audio_locked(
      [address] { P_MUSIC_STATIC().start_music_faded_at(pointer_from<MusicPtr>(address), 1, fade_ms, 0.0); }, 200ms,
      [&] { state_while_waiting = record()->fade_state(); });
  EXPECT_TRUE(start.waited);
  EXPECT_TRUE(start.finished);
  EXPECT_EQ(state_while_waiting, PC_CAD_FADING::cad_no_fading);
  EXPECT_EQ(record()->fade_state(), PC_CAD_FADING::cad_fading_in);
}

}  // namespace
}  // namespace cadenza::test_support
