// Starting, stopping and the volume through the real calls: every refusal with its text,
// the cells the device's open and close leave, and the volume rules.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/mixer.h"
#include "engine/music.h"
#include "interop/nx_utilities.h"
#include "music_test_support.h"

namespace cadenza::test_support {
namespace {

using engine::P_MIXER_STATIC;
using engine::P_MUSIC_STATIC;
using interop::pointer_from;

std::vector<std::string> decoder_names() {
  P_MUSIC_STATIC m;
  std::vector<std::string> names;
  auto list = m.music_decoder_names()->item();
  for (int32_t i = 0; i < m.music_decoder_count()->item(); ++i)
    names.push_back(interop::NX_UTILITIES::string_from_c_pointer(list->i_th(i)));
  return names;
}

TEST(MusicControl, StartRefusals) {
  P_MUSIC_STATIC m;
  const Bytes wav = wave_file(2, 44100, 16, never_silent_s16(100, 2));
  {
    DiskDevice device;
    ASSERT_TRUE(device.is_open());
    auto music = load_bytes(wav, "refusals.wav");
    ASSERT_FALSE(music->is_null());
    device.close();
    // After the close the start is refused and changes nothing.
    m.change_music_volume(90);
    EXPECT_EQ(m.start_music(music, 3), -1);
    EXPECT_EQ(sdl_error(), "Audio device hasn't been opened");
    EXPECT_EQ(m.remaining_loops()->item(), 0);
    EXPECT_TRUE(m.current_music()->item()->is_null());
    EXPECT_EQ(m.music_volume_level()->item(), 90);
    m.release_music(music);
  }
  DiskDevice device;
  ASSERT_TRUE(device.is_open());
  EXPECT_EQ(m.music_volume_level()->item(), 128);  // every open starts at full volume
  EXPECT_EQ(m.start_music(pointer_from<MusicPtr>(nullptr), 1), -1);
  EXPECT_EQ(sdl_error(), "music parameter was NULL");

  // A WAV music cannot start at a position: refused, and not left current.
  auto music = load_bytes(wav, "position.wav");
  EXPECT_EQ(m.start_music_faded_at(music, 1, 0, 1.5), -1);
  EXPECT_EQ(sdl_error(), "Position not implemented for music type");
  EXPECT_TRUE(m.current_music()->item()->is_null());
  EXPECT_EQ(m.music_is_playing(), 0);
  EXPECT_EQ(m.set_playback_position(0.0), -1);

  // A record of a type that loading never makes.
  auto block = m.malloc(bindings::PD_CAD_MUSIC::c_size);
  std::memset(block->c_pointer(), 0, bindings::PD_CAD_MUSIC::c_size);
  auto odd = pointer_from<MusicPtr>(block->c_pointer());
  odd->item()->set_music_type(3);
  ASSERT_EQ(m.start_music(music, 1), 0);
  EXPECT_EQ(m.start_music(odd, 1), -1);
  EXPECT_EQ(sdl_error(), "Can't play unknown music type");
  EXPECT_TRUE(m.current_music()->item()->is_null());
  m.free(block);
  m.release_music(music);
}

TEST(MusicControl, VolumeRules) {
  P_MUSIC_STATIC m;
  DiskDevice device;
  ASSERT_TRUE(device.is_open());
  EXPECT_EQ(m.change_music_volume(-1), 128);
  EXPECT_EQ(m.change_music_volume(-7), 128);
  EXPECT_EQ(m.music_volume_level()->item(), 128);
  EXPECT_EQ(m.change_music_volume(40), 128);
  EXPECT_EQ(m.change_music_volume(200), 40);
  EXPECT_EQ(m.change_music_volume(-1), 128);
  EXPECT_EQ(m.change_music_volume(0), 128);
  EXPECT_EQ(m.change_music_volume(-1), 0);
}

TEST(MusicControl, OutputCellsFollowTheDevice) {
  P_MUSIC_STATIC m;
  {
    DiskDevice device;
    ASSERT_TRUE(device.is_open());
    EXPECT_EQ(decoder_names(), (std::vector<std::string>{"WAVE", "MP3"}));
    EXPECT_EQ(m.milliseconds_per_step()->item(), 23);
    auto spec = m.output_audio_spec()->item()->item();
    EXPECT_EQ(spec->freq(), 44100);
    EXPECT_EQ(spec->format(), AUDIO_S16LSB);
    EXPECT_EQ(spec->channels(), 2);
    EXPECT_EQ(spec->samples(), 1024);
    // Stopping with no current music does nothing, and no stop runs the action.
    EndAction action;
    m.set_music_finished_action(action.routine());
    EXPECT_EQ(m.stop_music(), 0);
    auto music = load_bytes(wave_file(2, 44100, 16, never_silent_s16(44100 * 5, 2)), "stop.wav");
    // SDL's thread is kept out meanwhile (the lock is SDL's recursive one, which the calls
    // take again), so that the music cannot have played to its end when it is asked.
    SDL_LockAudio();
    EXPECT_EQ(m.start_music(music, 1), 0);
    EXPECT_EQ(m.music_is_playing(), 1);
    EXPECT_EQ(m.stop_music(), 0);
    EXPECT_EQ(m.music_is_playing(), 0);
    SDL_UnlockAudio();
    EXPECT_EQ(action.calls(), 0);
    m.set_music_finished_action(pointer_from<interop::NX_ROUTINE>(nullptr));
    m.release_music(music);
  }
  EXPECT_TRUE(m.music_decoder_names()->item()->is_null());
  EXPECT_EQ(m.music_decoder_count()->item(), 0);
  EXPECT_EQ(m.milliseconds_per_step()->item(), 0);
}

// A device opened at 32 frames, not a whole millisecond at 44.1 kHz, is open all the same:
// a start succeeds, a fade counts one step per millisecond, and the music plays to its end.
TEST(MusicControl, ADeviceBufferShorterThanAMillisecondStillStartsMusic) {
  P_MIXER_STATIC mixer;
  P_MUSIC_STATIC m;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(mixer.open_audio_device(44100, AUDIO_S16LSB, 2, 32), 0) << sdl_error();
  struct Closer {
    ~Closer() { P_MIXER_STATIC().close_audio_device(); }
  } closer;
  ASSERT_EQ(mixer.obtained_audio_spec()->item()->item()->samples(), 32);
  EXPECT_EQ(m.milliseconds_per_step()->item(), 1);

  auto music = load_bytes(wave_file(2, 44100, 16, never_silent_s16(3000, 2)), "tiny_buffer.wav");
  ASSERT_FALSE(music->is_null()) << sdl_error();
  EndAction action;
  m.set_music_finished_action(action.routine());
  SDL_LockAudio();  // SDL's thread waits, so that the fade is read as the start left it
  const int32_t started = m.start_music_faded_at(music, 1, 1000, 0.0);
  EXPECT_EQ(music->item()->fade_state(), 2);
  EXPECT_EQ(music->item()->fade_steps_done(), 0);
  EXPECT_EQ(music->item()->fade_steps_total(), 1000);
  SDL_UnlockAudio();
  EXPECT_EQ(started, 0) << sdl_error();
  if (started == 0) {
    EXPECT_TRUE(wait_until([&] { return action.calls() > 0; }));
  }
  m.set_music_finished_action(pointer_from<interop::NX_ROUTINE>(nullptr));
  m.release_music(music);
}

// The mixer reaches the fill through the closure registry with the music callback object.
TEST(MusicControl, CallbackRoutineIsMadeOnce) {
  P_MUSIC_STATIC m;
  auto routine = m.music_callback_routine();
  EXPECT_FALSE(routine->is_null());
  EXPECT_EQ(routine.get(), m.music_callback_routine().get());
  EXPECT_TRUE(routine->routine());
}

}  // namespace
}  // namespace cadenza::test_support
