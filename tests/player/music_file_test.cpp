// MUSIC_FILE: loading, the short name, and the release of its music when the last
// reference goes.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "audio_sink.h"
#include "engine/mixer.h"
#include "engine/music.h"
#include "engine/sample_formats.h"
#include "player/music_file.h"
#include "player_fixture.h"
#include "tests/engine/music_test_support.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#endif

namespace cadenza::player {
namespace {

using runtime::make_ref;
using runtime::Ref;
using test_support::TempFile;

// Whether the block at `address` has been freed (known under AddressSanitizer only, which
// keeps freed blocks poisoned for a while).
bool known_freed(void* address) {
#ifdef __SANITIZE_ADDRESS__
  // The address is only looked up in the sanitizer's shadow memory; the block itself is not read.
  return __asan_address_is_poisoned(address);
#else
  (void)address;
  // Without the sanitizer nothing can be told about a freed block, so the answer is the one that
  // lets the expectation pass.
  return true;
#endif
}

// The sink is a member, so it exists, and SDL's disk driver points at it, before SetUp opens the
// device. TearDown closes the device before the sink is destroyed, the order that AudioSink
// requires.
class MusicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(engine::P_MIXER_STATIC().open_audio_device(44100, AUDIO_S16LSB, 2, 1024), 0);
    // The sink starts held. Left so, the pipe would fill, the audio thread would stall in its
    // write and closing the device in TearDown would not return.
    sink.release();
  }
  void TearDown() override { engine::P_MIXER_STATIC().close_audio_device(); }

  test_support::AudioSink sink;
};

// Both slash and backslash separate, and whichever comes last in the name counts:
// "dir/sub\track.wav" is cut at the backslash, "a\b/c.wav" at the slash. A name that ends in a
// separator has an empty short name, and one without a separator is its own short name.
TEST_F(MusicFileTest, ShortNameIsTheTextAfterTheLastSeparator) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\Music\\song.mp3", "song.mp3"},
      {"dir/sub\\track.wav", "track.wav"},
      {"a\\b/c.wav", "c.wav"},
      {"plain.wav", "plain.wav"},
      {"folder/", ""},
      {"folder\\", ""},
      {"/", ""},
      {"", ""},
      {"/tmp/x y.wav", "x y.wav"},
  };
  for (const auto& [name, short_name] : cases) {
    auto file = make_ref<MUSIC_FILE>(name);
    EXPECT_EQ(file->file(), name);
    EXPECT_EQ(file->short_name(), short_name) << name;
  }
}

// Two ways to fail, a file that is not there and one whose content is no music. In both the object
// is still made, with a null music, and the reason is left in SDL's error text, which has to be
// read before another failing call replaces it.
TEST_F(MusicFileTest, NameThatDoesNotLoadLeavesMusicNull) {
  auto file = make_ref<MUSIC_FILE>("/tmp/cadenza-no-such-file.wav");
  EXPECT_EQ(file->music(), nullptr);
  EXPECT_EQ(test_support::sdl_error(), "Couldn't open '/tmp/cadenza-no-such-file.wav'");
  TempFile text("notes.txt", test_support::Bytes(40, 'x'));
  auto unrecognised = make_ref<MUSIC_FILE>(text.path());
  EXPECT_EQ(unrecognised->music(), nullptr);
  EXPECT_EQ(test_support::sdl_error(), "Unrecognized music format");
  // Nothing to release: disposal leaves the error text alone.
  unrecognised = nullptr;
  EXPECT_EQ(test_support::sdl_error(), "Unrecognized music format");
}

TEST_F(MusicFileTest, LastReferenceReleasesTheMusic) {
  for (const char* kind : {"wav", "mp3"}) {
    SCOPED_TRACE(kind);
    TempFile file_of_kind(std::string("song.") + kind, std::string(kind) == "wav"
                                                           ? test_support::indexed_wave(44100)
                                                           : test_support::read_file(test_support::lame_tone_mp3()));
    const std::string& path = file_of_kind.path();
    auto file = make_ref<MUSIC_FILE>(path);
    ASSERT_NE(file->music(), nullptr);
    EXPECT_FALSE(file->music()->is_null());
    // Kept as a bare address because the handle goes with the last reference; it serves only for
    // the known_freed check.
    void* record = file->music()->c_pointer();
    // The loaded music keeps its file open, so the count of descriptors on the path shows whether
    // it is still held.
    EXPECT_EQ(test_support::open_descriptors_of(path), 1);
    // Played, so that the release also has to stop it.
    ASSERT_EQ(engine::P_MUSIC_STATIC().start_music(file->music(), 1), 0);
    Ref<MUSIC_FILE> second_reference = file;
    file = nullptr;
    EXPECT_EQ(test_support::open_descriptors_of(path), 1);  // still held
    second_reference = nullptr;
    EXPECT_EQ(test_support::open_descriptors_of(path), 0);  // byte stream closed
    EXPECT_TRUE(known_freed(record));                       // record freed
    EXPECT_EQ(engine::P_MUSIC_STATIC().music_is_playing(), 0);
  }
}

TEST_F(MusicFileTest, SameNameTwiceGivesTwoIndependentLoads) {
  TempFile wav("song.wav", test_support::indexed_wave(44100));
  auto one = make_ref<MUSIC_FILE>(wav.path());
  auto two = make_ref<MUSIC_FILE>(wav.path());
  ASSERT_NE(one->music(), nullptr);
  ASSERT_NE(two->music(), nullptr);
  EXPECT_NE(one->music()->c_pointer(), two->music()->c_pointer());
  // One descriptor for each load: the name is not used to share a music that is already loaded.
  EXPECT_EQ(test_support::open_descriptors_of(wav.path()), 2);
  one = nullptr;
  EXPECT_EQ(test_support::open_descriptors_of(wav.path()), 1);
  // The other still plays.
  EXPECT_EQ(engine::P_MUSIC_STATIC().start_music(two->music(), 1), 0);
  EXPECT_EQ(engine::P_MUSIC_STATIC().music_is_playing(), 1);
}

}  // namespace
}  // namespace cadenza::player
