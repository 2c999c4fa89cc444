// MP3 music end to end: a tone encoded by lame comes out of SDL's disk driver as that tone,
// byte for byte what smpeg itself decodes at the volume percentage the level maps to.

#include <gtest/gtest.h>

#include <SDL.h>
#include <smpeg.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/mp3_entry_table.h"
#include "engine/music.h"
#include "music_test_support.h"
#include "runtime/routine.h"
#include "tests/support/memory_stream.h"
#include "tests/support/smpeg_decode.h"

namespace cadenza::test_support {
namespace {

using engine::P_DYNAMIC_MP3_STATIC;
using engine::P_MUSIC_STATIC;
using interop::NX_ROUTINE;
using interop::NX_VOID_POINTER;
using runtime::Tuple;

constexpr double tone_hz = lame_tone_hz;
constexpr std::size_t second = 44100 * 4;  // bytes of one second of output

Bytes repeated(const Bytes& bytes, int times) {
  Bytes all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), bytes.begin(), bytes.end());
  return all;
}

// The output from its first sounding buffer is `decode` from its own first sounding buffer
// (a music starts at a buffer's start), then silence.
::testing::AssertionResult plays_as(const Bytes& output, const Bytes& decode) {
  return starts_with_then_silence(from_first_sound(output), from_first_sound(decode));
}

// The last play in the output is `decode` whole, from its first frame: it begins at a
// buffer's start and the output ends with it (then silence).
::testing::AssertionResult ends_with_play_of(const Bytes& output, const Bytes& decode) {
  const Bytes expected = from_first_sound(decode);
  std::size_t end = output.size();
  while (end > 0 && output[end - 1] == 0) --end;
  std::size_t expected_end = expected.size();
  while (expected_end > 0 && expected[expected_end - 1] == 0) --expected_end;
  if (end < expected_end) return ::testing::AssertionFailure() << "the output is too short";
  const std::size_t start = end - expected_end;
  const auto differ = std::mismatch(expected.rend() - static_cast<std::ptrdiff_t>(expected_end), expected.rend(),
                                    output.rend() - static_cast<std::ptrdiff_t>(end));
  if (differ.first != expected.rend())
    return ::testing::AssertionFailure() << "the last play differs from smpeg's decode at byte "
                                         << expected.rend() - differ.first - 1 << " of " << expected_end;
  if (start % buffer_bytes != 0)
    return ::testing::AssertionFailure() << "the last play begins at byte " << start << ", inside a buffer";
  return ::testing::AssertionSuccess();
}

class Mp3Playback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mp3_path = lame_tone_mp3();
    whole_decode = smpeg_decode(mp3_path);
  }

  // Loads `path` on a fresh device (the load tells smpeg the device's format), plays it
  // from a start with `loops` at the music `level` to its end and releases it; the output.
  static Bytes play(const std::string& path, int loops = 1, double position = 0.0, int level = 128) {
    DiskDevice device;
    EXPECT_TRUE(device.is_open()) << sdl_error();
    P_MUSIC_STATIC().change_music_volume(level);  // after the open, which sets 128
    auto music = load_path(path);
    EXPECT_FALSE(music->is_null()) << sdl_error();
    if (music->is_null()) return {};
    EndAction action(&device);
    P_MUSIC_STATIC().set_music_finished_action(action.routine());
    EXPECT_EQ(P_MUSIC_STATIC().start_music_faded_at(music, loops, 0, position), 0) << sdl_error();
    EXPECT_TRUE(wait_until([&] { return action.calls() > 0; }));
    EXPECT_EQ(action.calls(), 1);
    Bytes out = device.close();
    P_MUSIC_STATIC().release_music(music);
    return out;
  }

  static std::string mp3_path;
  static Bytes whole_decode;
};

std::string Mp3Playback::mp3_path;
Bytes Mp3Playback::whole_decode;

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
    DiskDevice device;  // opening sets the level back to 128; the change follows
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

    const Bytes expected = smpeg_decode(mp3_path, percent);
    ASSERT_GT(expected.size(), second * 3 / 2);
    EXPECT_TRUE(plays_as(out, expected));
    EXPECT_NEAR(left_frequency(from_first_sound(out), second / 4), tone_hz, 2.0);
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
  const Bytes out = play(mp3_path, 1, 1.0);
  const Bytes expected = smpeg_decode(mp3_path, 100, 1.0f);
  // About one of the two seconds is left.
  EXPECT_GT(expected.size(), second / 2);
  EXPECT_LT(expected.size(), second * 3 / 2);
  EXPECT_TRUE(plays_as(out, expected));
}

TEST_F(Mp3Playback, ALoopRestartPlaysTheWholeDecodeAgainInTheSameBuffer) {
  const Bytes out = play(mp3_path, 2);
  EXPECT_TRUE(plays_as(out, repeated(whole_decode, 3)));
}

// A person presses Stop in mid-play and Play a moment later: the same decoder starts again
// from its first frame. The moment is a person's, not an event: smpeg's decoder thread goes
// on decoding for a few milliseconds after a stop, and a start inside that time can still
// lose the first frames (smpeg offers no call that waits for that thread without first
// resetting its stream). Before the whole decode smpeg puts out, in the first buffer after
// the start, what was left of the frame the stop interrupted; that buffer is not checked.
TEST_F(Mp3Playback, AStartAfterAStopIsTheWholeDecodeAgain) {
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  auto music = load_path(mp3_path);
  ASSERT_FALSE(music->is_null()) << sdl_error();
  EndAction action(&device);
  P_MUSIC_STATIC().set_music_finished_action(action.routine());
  ASSERT_EQ(P_MUSIC_STATIC().start_music(music, -1), 0) << sdl_error();  // plays until stopped
  ASSERT_TRUE(device.wait_for_sound(second / 4));
  EXPECT_EQ(P_MUSIC_STATIC().stop_music(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(P_MUSIC_STATIC().start_music(music, 1), 0) << sdl_error();
  ASSERT_TRUE(wait_until([&] { return action.calls() > 0; }));
  const Bytes out = device.close();
  P_MUSIC_STATIC().release_music(music);
  EXPECT_EQ(action.calls(), 1);
  EXPECT_TRUE(ends_with_play_of(out, whole_decode));
}

// Every start of a short MP3, one after the other on one device, is smpeg's whole decode.
TEST_F(Mp3Playback, HundredsOfStartsAreEachTheWholeDecode) {
  const std::string short_mp3 = lame_mp3(wave_file(2, 44100, 16, sine_s16(44100 / 5, 2, 44100, tone_hz, 12000)),
                                         "short.mp3", 128);
  const Bytes expected = from_first_sound(smpeg_decode(short_mp3));
  ASSERT_GT(expected.size(), 0u);
  constexpr int starts = 300;
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  auto music = load_path(short_mp3);
  ASSERT_FALSE(music->is_null()) << sdl_error();
  EndAction action(&device);
  P_MUSIC_STATIC().set_music_finished_action(action.routine());
  for (int i = 0; i < starts; ++i) {
    ASSERT_EQ(P_MUSIC_STATIC().start_music(music, 1), 0) << sdl_error();
    ASSERT_TRUE(wait_until([&] { return action.calls() > i; }));
  }
  const Bytes out = device.close();
  P_MUSIC_STATIC().release_music(music);

  // Each play begins at a buffer's start after silent buffers and ends in the buffer where
  // the decode ends.
  std::size_t at = 0;
  for (int i = 0; i < starts; ++i) {
    SCOPED_TRACE(i);
    const Bytes rest(out.begin() + static_cast<std::ptrdiff_t>(at), out.end());
    const std::size_t start = first_sound(rest);
    ASSERT_NE(start, std::string::npos) << "the output holds " << i << " plays";
    ASSERT_GE(rest.size() - start, expected.size());
    const auto differ = std::mismatch(expected.begin(), expected.end(),
                                      rest.begin() + static_cast<std::ptrdiff_t>(start));
    ASSERT_EQ(differ.first, expected.end()) << "differs from byte " << differ.first - expected.begin();
    at += (start + expected.size() + buffer_bytes - 1) / buffer_bytes * buffer_bytes;
  }
  EXPECT_TRUE(silent_from(out, at));
}

// Starting another music while an MP3 plays stops the MP3's decoder, without its end-of-music
// action; the other music then plays whole.
TEST_F(Mp3Playback, StartingAnotherMusicStopsTheMp3ThatPlays) {
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  auto first = load_path(mp3_path);
  auto second_music = load_path(mp3_path);
  ASSERT_FALSE(first->is_null() || second_music->is_null()) << sdl_error();
  EndAction action(&device);
  P_MUSIC_STATIC().set_music_finished_action(action.routine());
  // Repeating until stopped, the first MP3 still plays when the second starts, however
  // fast SDL's thread runs.
  ASSERT_EQ(P_MUSIC_STATIC().start_music(first, -1), 0) << sdl_error();
  ASSERT_TRUE(device.wait_for_sound(second / 4));
  ASSERT_EQ(P_MUSIC_STATIC().start_music(second_music, 1), 0) << sdl_error();
  auto decoder = static_cast<SMPEG*>(first->item()->data()->mp3_decoder()->c_pointer());
  EXPECT_EQ(SMPEG_status(decoder), SMPEG_STOPPED);
  EXPECT_EQ(action.calls(), 0);
  ASSERT_TRUE(wait_until([&] { return action.calls() > 0; }));
  const Bytes out = device.close();
  EXPECT_EQ(action.calls(), 1);
  EXPECT_TRUE(ends_with_play_of(out, whole_decode));
  P_MUSIC_STATIC().release_music(first);
  P_MUSIC_STATIC().release_music(second_music);
}

// Hz of the 16-bit stereo tone in `out`, by its left channel's crossings of zero, with a
// margin that the coding noise around zero does not cross.
double left_tone_hz(const Bytes& out, int rate) {
  int crossings = 0, first = -1, last = -1, side = 0;
  for (std::size_t f = 0; f + 4 <= out.size(); f += 4) {
    const int v = int16_t(out[f] | out[f + 1] << 8);
    const int now = v > 2000 ? 1 : v < -2000 ? -1 : 0;
    if (now == 0 || now == side) continue;
    if (side != 0) {
      ++crossings;
      if (first < 0) first = int(f / 4);
      last = int(f / 4);
    }
    side = now;
  }
  return crossings < 2 ? 0.0 : (crossings - 1) / 2.0 * rate / (last - first);
}

// A 22.05 kHz mono MP3 comes out at the device's rate and in its interleaved 16-bit stereo,
// the same sample on both channels: smpeg converts the channels, and the resampler the rate,
// so a second of music is a second of output at the tone's own pitch.
TEST_F(Mp3Playback, AMonoMp3ComesOutInTheDevicesStereoAndRate) {
  const std::string mono_mp3 = lame_mp3(wave_file(1, 22050, 16, sine_s16(22050, 1, 22050, tone_hz, 12000)),
                                        "mono22.mp3", 64);
  Bytes out = from_first_sound(play(mono_mp3));
  while (!out.empty() && out.back() == 0) out.pop_back();
  // About a second of 44,100 frames of 4 bytes (lame adds a little silence at each end).
  EXPECT_GT(out.size(), 44100u * 4 * 95 / 100);
  EXPECT_LT(out.size(), 44100u * 4 * 110 / 100);
  EXPECT_NEAR(left_tone_hz(out, 44100), tone_hz, tone_hz * 0.005);
  std::size_t unlike = 0;
  for (std::size_t f = 0; f + 4 <= out.size(); f += 4)
    if (std::memcmp(&out[f], &out[f + 2], 2) != 0) ++unlike;
  EXPECT_EQ(unlike, 0u);
}

// A resampled MP3 keeps smpeg's volume scale: at each level its output is the full-volume
// output mixed once at smpeg's own level for the percentage (percent of 128), as smpeg mixes.
TEST_F(Mp3Playback, AResampledMp3PlaysAtSmpegsScaledVolume) {
  const std::string mp3 =
      lame_mp3(wave_file(1, 22050, 16, sine_s16(22050, 1, 22050, tone_hz, 12000)), "level22.mp3", 64);
  const Bytes full = play(mp3);
  ASSERT_NE(first_sound(full), std::string::npos);
  for (auto [level, percent] : {std::pair{127, 99}, {64, 50}, {1, 0}}) {
    SCOPED_TRACE(level);
    const Bytes out = play(mp3, 1, 0.0, level);
    if (percent == 0) {
      EXPECT_TRUE(silent_from(out, 0));
    } else {
      Bytes expected = from_first_sound(mixed(full, percent * 128 / 100));
      while (!expected.empty() && expected.back() == 0) expected.pop_back();  // the silence after the end varies
      EXPECT_TRUE(starts_with_then_silence(from_first_sound(out), expected));
    }
  }
}

// What smpeg would mishandle around the frames never reaches it: an ID3v2 tag of random
// bytes (a compressed cover, full of false frame headers) before them and junk after them
// leave the whole decode of the clean file, also from a stream that does not start at 0;
// MPEG-2.5 is refused with its text.
TEST_F(Mp3Playback, TagsAndJunkAroundTheFramesLeaveTheCleanDecode) {
  const Bytes clean = read_file(mp3_path);
  Bytes cover;
  for (uint32_t i = 0, x = 7; i < 9000; ++i) {
    x = x * 1103515245u + 12345u;
    cover.push_back(i % 97 == 0 ? 0xFF : uint8_t(x >> 16));  // often a frame sync
  }
  const Bytes tag = {'I', 'D', '3', 3, 0, 0, 0, 0, uint8_t(cover.size() >> 7), uint8_t(cover.size() & 0x7F)};
  Bytes damaged = tag;
  damaged.insert(damaged.end(), cover.begin(), cover.end());
  damaged.insert(damaged.end(), clean.begin(), clean.end());
  damaged.insert(damaged.end(), cover.begin(), cover.end());  // a broken download's tail
  const std::string covered = temp_path("covered.mp3");
  write_file(covered, damaged);
  EXPECT_TRUE(plays_as(play(covered), whole_decode));

  {
    // The same bytes after 7 others, from a stream that the caller has moved past them.
    Bytes shifted(7, 'x');
    shifted.insert(shifted.end(), damaged.begin(), damaged.end());
    DiskDevice device;
    ASSERT_TRUE(device.is_open()) << sdl_error();
    MemoryStream stream(shifted);
    SDL_RWseek(stream.rw(), 7, RW_SEEK_SET);
    auto music = P_MUSIC_STATIC().load_music_stream(stream.pointer(), 6, 0);
    ASSERT_FALSE(music->is_null()) << sdl_error();
    EndAction action(&device);
    P_MUSIC_STATIC().set_music_finished_action(action.routine());
    ASSERT_EQ(P_MUSIC_STATIC().start_music(music, 1), 0) << sdl_error();
    ASSERT_TRUE(wait_until([&] { return action.calls() > 0; }));
    const Bytes out = device.close();
    P_MUSIC_STATIC().release_music(music);
    EXPECT_TRUE(plays_as(out, whole_decode));
    EXPECT_EQ(stream.closes(), 0);  // the caller's stream
  }

  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  const std::string low = lame_mp3(wave_file(1, 8000, 16, sine_s16(8000, 1, 8000, tone_hz, 12000)), "low8.mp3", 32);
  EXPECT_TRUE(load_path(low)->is_null());
  EXPECT_EQ(sdl_error(), "MPEG-2.5 audio (8 to 12 kHz) is not supported");
}

// While it lives, the entry table's enable, play, rewind, skip and delete entries note each
// call and pass it on to smpeg.
class EntryCalls {
 public:
  EntryCalls() {
    auto table = P_DYNAMIC_MP3_STATIC().mp3_entry_points()->item();
    saved_ = {table->enableaudio_entry(), table->enablevideo_entry(), table->play_entry(),
              table->rewind_entry(),      table->skip_entry(),        table->delete_entry()};
    table->set_enableaudio_entry(noting<int32_t>("enableaudio", saved_[0]));
    table->set_enablevideo_entry(noting<int32_t>("enablevideo", saved_[1]));
    table->set_play_entry(noting<>("play", saved_[2]));
    table->set_rewind_entry(noting<>("rewind", saved_[3]));
    table->set_skip_entry(noting<float>("skip", saved_[4]));
    table->set_delete_entry(noting<>("delete", saved_[5]));
  }
  ~EntryCalls() {
    auto table = P_DYNAMIC_MP3_STATIC().mp3_entry_points()->item();
    table->set_enableaudio_entry(saved_[0]);
    table->set_enablevideo_entry(saved_[1]);
    table->set_play_entry(saved_[2]);
    table->set_rewind_entry(saved_[3]);
    table->set_skip_entry(saved_[4]);
    table->set_delete_entry(saved_[5]);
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

// smpeg's play starts its decoder thread, which reads the stream without a lock, and its
// rewind resets that stream before it stops the thread; its skip reads the stream itself.
// So every start, the loop restart on SDL's thread included, rewinds and skips while the
// decoder is stopped and plays only then, with no play before the rewind. A start of a music
// that has played deletes its decoder first and starts a fresh one, since smpeg's stop only
// clears a flag; a loop restart, after the decoder ran out, keeps it.
TEST_F(Mp3Playback, EveryStartRewindsAndSkipsBeforeItPlays) {
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  auto music = load_path(mp3_path);
  ASSERT_FALSE(music->is_null()) << sdl_error();
  const std::vector<std::string> at_0 = {"enableaudio 1", "enablevideo 0", "rewind", "play"};
  const std::vector<std::string> at_1_5 = {"enableaudio 1", "enablevideo 0", "rewind", "skip 1.500000", "play"};
  struct Case {
    double position;
    int loops;
    std::vector<std::string> expected;
  };
  auto fresh = [](std::vector<std::string> calls) {
    calls.insert(calls.begin(), "delete");
    return calls;
  };
  for (const Case& c : {Case{0.0, 1, at_0}, Case{1.5, 1, fresh(at_1_5)},
                        Case{0.0, 2, fresh([&] {
                               std::vector<std::string> three;  // the start and two restarts for the loops
                               for (int i = 0; i < 3; ++i) three.insert(three.end(), at_0.begin(), at_0.end());
                               return three;
                             }())}}) {
    SCOPED_TRACE(testing::Message() << c.position << " s, loops " << c.loops);
    EntryCalls entries;
    EndAction action(&device);
    P_MUSIC_STATIC().set_music_finished_action(action.routine());
    ASSERT_EQ(P_MUSIC_STATIC().start_music_faded_at(music, c.loops, 0, c.position), 0) << sdl_error();
    if (c.loops > 1) {
      ASSERT_TRUE(wait_until([&] { return action.calls() > 0; }));
    }
    EXPECT_EQ(P_MUSIC_STATIC().stop_music(), 0);
    EXPECT_EQ(entries.calls(), c.expected);
  }
  P_MUSIC_STATIC().release_music(music);
}

}  // namespace
}  // namespace cadenza::test_support
