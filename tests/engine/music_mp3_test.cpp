// MP3 music end to end: a tone encoded by lame comes out of SDL's disk driver as that tone,
// byte for byte what smpeg itself decodes at the volume percentage the level maps to.

#include <gtest/gtest.h>

#include <SDL.h>
#include <smpeg.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/music.h"
#include "music_test_support.h"

namespace cadenza::test_support {
namespace {

using engine::P_MUSIC_STATIC;

constexpr double tone_hz = lame_tone_hz;
constexpr std::size_t second = 44100 * 4;  // bytes of one second of output

class Mp3Playback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mp3_path = lame_tone_mp3(); }

  // What smpeg decodes from the file at `percent`, played as the engine plays it.
  static Bytes smpeg_decode(int percent) {
    SMPEG_Info info;
    std::memset(&info, 0, sizeof info);
    SMPEG* mpeg = SMPEG_new_rwops(SDL_RWFromFile(mp3_path.c_str(), "rb"), &info, 0);
    SDL_AudioSpec spec;
    std::memset(&spec, 0, sizeof spec);
    spec.freq = 44100;
    spec.format = AUDIO_S16LSB;
    spec.channels = 2;
    spec.samples = 1024;
    SMPEG_actualSpec(mpeg, &spec);
    SMPEG_setvolume(mpeg, percent);
    SMPEG_enableaudio(mpeg, 1);
    SMPEG_enablevideo(mpeg, 0);
    SMPEG_play(mpeg);
    SMPEG_rewind(mpeg);
    SMPEG_play(mpeg);
    Bytes out;
    while (SMPEG_status(mpeg) == SMPEG_PLAYING) {
      Bytes buffer(buffer_bytes, 0);
      const int n = SMPEG_playAudio(mpeg, buffer.data(), buffer_bytes);
      out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    SMPEG_delete(mpeg);
    return out;
  }

  static std::string mp3_path;
};

std::string Mp3Playback::mp3_path;

// Positive-going zero crossings of the left channel in the second from `at` (bytes).
double left_frequency(const Bytes& out, std::size_t at) {
  auto left = [&](std::size_t frame) {
    int16_t v;
    std::memcpy(&v, out.data() + at + frame * 4, 2);
    return v;
  };
  int crossings = 0;
  for (std::size_t f = 1; f < 44100; ++f)
    if (left(f - 1) < 0 && left(f) >= 0) ++crossings;
  return crossings;
}

TEST_F(Mp3Playback, ToneComesOutAtSmpegsScaledVolume) {
  for (auto [level, percent] : {std::pair{128, 100}, {127, 99}, {64, 50}}) {
    SCOPED_TRACE(level);
    DiskDevice device;
    ASSERT_TRUE(device.is_open()) << sdl_error();
    auto music = load_path(mp3_path);
    ASSERT_FALSE(music->is_null()) << sdl_error();
    EXPECT_EQ(music->item()->music_type(), 6);
    P_MUSIC_STATIC().change_music_volume(level);
    EndAction action(&device);
    P_MUSIC_STATIC().set_music_finished_action(action.routine());
    ASSERT_EQ(P_MUSIC_STATIC().start_music(music, 1), 0) << sdl_error();
    ASSERT_TRUE(wait_until([&] { return action.calls() > 0; }));
    const Bytes out = device.close();
    P_MUSIC_STATIC().release_music(music);

    // smpeg's first frames depend on how its decoder thread meets the rewind, so one
    // second from the middle of its own decode is looked for, byte for byte, in the output.
    const Bytes expected = smpeg_decode(percent);
    ASSERT_GT(expected.size(), second * 7 / 4);
    const Bytes middle(expected.begin() + second / 2, expected.begin() + second * 3 / 2);
    const auto found = std::search(out.begin(), out.end(), std::boyer_moore_searcher(middle.begin(), middle.end()));
    ASSERT_NE(found, out.end()) << "smpeg's decode at " << percent << "% is not in the output";
    const std::size_t at = static_cast<std::size_t>(found - out.begin());
    EXPECT_EQ(at % 4, 0u);
    EXPECT_NEAR(left_frequency(out, at), tone_hz, 2.0);
    EXPECT_EQ(action.calls(), 1);
  }
}

TEST_F(Mp3Playback, LevelOneIsSilentAndStillEnds) {
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  auto music = load_path(mp3_path);
  ASSERT_FALSE(music->is_null()) << sdl_error();
  P_MUSIC_STATIC().change_music_volume(1);  // 1 * 100 / 128 = 0 percent
  EndAction action(&device);
  P_MUSIC_STATIC().set_music_finished_action(action.routine());
  ASSERT_EQ(P_MUSIC_STATIC().start_music(music, 1), 0) << sdl_error();
  ASSERT_TRUE(wait_until([&] { return action.calls() > 0; }));
  EXPECT_TRUE(silent_from(device.close(), 0));
  P_MUSIC_STATIC().release_music(music);
}

TEST_F(Mp3Playback, StartAtAPositionSkipsAhead) {
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  auto music = load_path(mp3_path);
  ASSERT_FALSE(music->is_null()) << sdl_error();
  EndAction action(&device);
  P_MUSIC_STATIC().set_music_finished_action(action.routine());
  ASSERT_EQ(P_MUSIC_STATIC().start_music_faded_at(music, 1, 0, 1.0), 0) << sdl_error();
  ASSERT_TRUE(wait_until([&] { return action.calls() > 0; }));
  Bytes out = from_first_sound(device.close());
  P_MUSIC_STATIC().release_music(music);
  while (!out.empty() && out.back() == 0) out.pop_back();
  // About one of the two seconds is left.
  EXPECT_GT(out.size(), second / 2);
  EXPECT_LT(out.size(), second * 3 / 2);
}

}  // namespace
}  // namespace cadenza::test_support
