// MP3 music end to end: a tone encoded by lame comes out of SDL's disk driver as that tone,
// byte for byte what smpeg itself decodes at the volume percentage the level maps to.

#include <gtest/gtest.h>

#include <SDL.h>
#include <smpeg.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/mp3_entry_table.h"
#include "engine/music.h"
#include "music_test_support.h"
#include "runtime/routine.h"

namespace cadenza::test_support {
namespace {

using engine::P_DYNAMIC_MP3_STATIC;
using engine::P_MUSIC_STATIC;
using interop::NX_ROUTINE;
using interop::NX_VOID_POINTER;
using runtime::Tuple;

constexpr double tone_hz = lame_tone_hz;
constexpr std::size_t second = 44100 * 4;  // bytes of one second of output

class Mp3Playback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mp3_path = lame_tone_mp3(); }

  // What smpeg decodes from the file at `percent`, from one play. The engine's play, rewind
  // and play come to the same last frames; a rewind right after a play races smpeg's
  // decoder thread, which under load changes the first frames and at times crashes smpeg.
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

    // The output's first frames depend on how smpeg's decoder thread meets the rewind: on a
    // loaded machine up to half a second of them is lost or replaced. The end of the file
    // comes out the same every time, so the second that ends a quarter second before the
    // end of smpeg's own decode is looked for, byte for byte, in the output.
    const Bytes expected = smpeg_decode(percent);
    ASSERT_GT(expected.size(), second * 3 / 2);
    const Bytes window(expected.end() - static_cast<std::ptrdiff_t>(second * 5 / 4),
                       expected.end() - static_cast<std::ptrdiff_t>(second / 4));
    const auto found = std::search(out.begin(), out.end(), std::boyer_moore_searcher(window.begin(), window.end()));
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

// While it lives, the entry table's enable, play, rewind and skip entries note each call
// and pass it on to smpeg.
class EntryCalls {
 public:
  EntryCalls() {
    auto table = P_DYNAMIC_MP3_STATIC().mp3_entry_points()->item();
    saved_ = {table->enableaudio_entry(), table->enablevideo_entry(), table->play_entry(), table->rewind_entry(),
              table->skip_entry()};
    table->set_enableaudio_entry(noting<int32_t>("enableaudio", saved_[0]));
    table->set_enablevideo_entry(noting<int32_t>("enablevideo", saved_[1]));
    table->set_play_entry(noting<>("play", saved_[2]));
    table->set_rewind_entry(noting<>("rewind", saved_[3]));
    table->set_skip_entry(noting<float>("skip", saved_[4]));
  }
  ~EntryCalls() {
    auto table = P_DYNAMIC_MP3_STATIC().mp3_entry_points()->item();
    table->set_enableaudio_entry(saved_[0]);
    table->set_enablevideo_entry(saved_[1]);
    table->set_play_entry(saved_[2]);
    table->set_rewind_entry(saved_[3]);
    table->set_skip_entry(saved_[4]);
  }
  EntryCalls(const EntryCalls&) = delete;
  EntryCalls& operator=(const EntryCalls&) = delete;

  std::vector<std::string> calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::vector<std::string> calls;
  };

  // A closure over the decoder and `Extra` operands that notes "name[ operand]" and calls `next`.
  template <class... Extra>
  Ref<NX_ROUTINE> noting(const std::string& name, const Ref<NX_ROUTINE>& next) {
    auto state = state_;
    auto closure = runtime::make_ref<NX_ROUTINE>();
    closure->make(runtime::make_procedure<Ref<NX_VOID_POINTER>, Extra...>(
        [state, name, next](const Ref<NX_VOID_POINTER>& decoder, Extra... extra) {
          std::string call = name;
          ((call += " " + std::to_string(extra)), ...);
          {
            std::lock_guard lock(state->mutex);
            state->calls.push_back(call);
          }
          next->call(Tuple::of(decoder, extra...));
        }));
    kept_.push_back(closure);
    return closure;
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::vector<Ref<NX_ROUTINE>> saved_;
  std::vector<Ref<NX_ROUTINE>> kept_;  // the closures the table points at while this lives
};

// smpeg's skip races its own decoder thread when the decoder plays (a skip that lands
// anywhere, or a crash): a start at a position skips between the rewind, which stops the
// decoder, and the play that starts it again.
TEST_F(Mp3Playback, AStartSkipsToItsPositionWhileTheDecoderIsStopped) {
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  auto music = load_path(mp3_path);
  ASSERT_FALSE(music->is_null()) << sdl_error();
  const std::vector<std::string> opening = {"enableaudio 1", "enablevideo 0", "play", "rewind"};
  struct Case {
    double position;
    std::vector<std::string> rest;
  };
  for (const Case& c : {Case{0.0, {"play"}}, Case{1.5, {"skip 1.500000", "play"}}}) {
    SCOPED_TRACE(c.position);
    std::vector<std::string> expected = opening;
    expected.insert(expected.end(), c.rest.begin(), c.rest.end());
    EntryCalls entries;
    ASSERT_EQ(P_MUSIC_STATIC().start_music_faded_at(music, 1, 0, c.position), 0) << sdl_error();
    EXPECT_EQ(P_MUSIC_STATIC().stop_music(), 0);
    EXPECT_EQ(entries.calls(), expected);
  }
  P_MUSIC_STATIC().release_music(music);
}

}  // namespace
}  // namespace cadenza::test_support
