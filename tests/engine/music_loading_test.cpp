// Music loading: the type by extension or content, every failure with its text, and the
// byte stream of a failed load closed exactly once.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <SDL.h>

#include "engine/music.h"
#include "interop/nx_utilities.h"
#include "music_test_support.h"
#include "tests/support/memory_stream.h"

namespace cadenza::test_support {
namespace {

using engine::P_MUSIC_STATIC;
using interop::NX_UTILITIES;
using namespace std::string_literals;

Bytes text(const std::string& s, std::size_t size = 64) {
  Bytes b(s.begin(), s.end());
  b.resize(std::max(size, b.size()), 0);
  return b;
}
Bytes with_prefix(std::initializer_list<uint8_t> prefix, std::size_t size = 64) {
  Bytes b(prefix);
  b.resize(size, 0);
  return b;
}

const std::string no_audio = "MPEG file does not have any audio stream.";
const std::string unrecognized = "Unrecognized music format";
const std::string unreadable = "Couldn't read from RWops";

struct Row {
  std::string name;  // may hold a folder: "dir.old/track"
  Bytes content;
  std::string error;  // empty: the music loads
  int32_t type = 2;   // the type of a music that loads
};

// Which loader a file reaches shows in its text: MP3 content without audio ends in smpeg's
// "no audio" text, a stream that is not WAVE in the WAV loader's text, the other types in
// "Unrecognized music format".
TEST(MusicDetection, ExtensionsAndSignaturesChooseTheLoader) {
  const Bytes wav = wave_file(2, 44100, 16, never_silent_s16(100, 2));
  const Bytes aiff = aiff_file(2, 44100, 16, swap_16(never_silent_s16(100, 2)));
  const Row rows[] = {
      // By extension, ignoring case; the content is not looked at.
      {"song.Mp3", text(""), no_audio},
      {"SONG.mp3", text(""), no_audio},
      {"song.mad", text(""), no_audio},
      {"song.MPG", text(""), no_audio},
      {"song.mpeg", text(""), no_audio},
      {"song.WAV", wav, ""},
      {"song.mid", wav, unrecognized},
      {"song.MIDI", wav, unrecognized},
      {"song.kar", wav, unrecognized},
      {"song.ogg", wav, unrecognized},
      {"song.Flac", wav, unrecognized},
      {"song.wav", text("ID3"), "Unknown WAVE format"},
      // No known extension: the first twelve bytes decide.
      {"song.mp", wav, ""},
      {"noextension", wav, ""},
      {"dir.old/track", wav, ""},
      {"dir.old/track", text(""), unrecognized},
      {"song.aiff", aiff, ""},
      {"riff.bin", text("RIFF\x10\0\0\0WAVX"s, 64), unrecognized},
      {"form.bin", text("FORM\x10\0\0\0XXXX"s, 64), "Unrecognized file type (not AIFF)"},
      {"ogg.bin", text("OggS"), unrecognized},
      {"flac.bin", text("fLaC"), unrecognized},
      {"midi.bin", text("MThd"), unrecognized},
      {"id3.bin", text("ID3\x7f"), no_audio},
      {"sync.bin", read_file(lame_tone_mp3()), "", 6},  // begins with a frame header
      {"tone.Mp3", read_file(lame_tone_mp3()), "", 6},
      {"rate15.bin", with_prefix({0xFF, 0xFB, 0xF0}), unrecognized},
      {"layer0.bin", with_prefix({0xFF, 0xF9, 0x90}), unrecognized},
      {"rate0.bin", with_prefix({0xFF, 0xFB, 0x0C}), unrecognized},
      {"srate3.bin", with_prefix({0xFF, 0xFB, 0x9C}), unrecognized},
      {"zero_in_tag.bin", text("RI\0FF"s), unrecognized},
      // Too short to test.
      {"eleven.bin", text("RIFF1234WAV", 11), unreadable},
      {"three.wav", text("RIF", 3), unreadable},
  };
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string path = temp_path(row.name);
    const auto slash = row.name.find('/');
    if (slash != std::string::npos) {
      const std::string dir = temp_path(row.name.substr(0, slash));
      mkdir(dir.c_str(), 0700);
      path = dir + row.name.substr(slash);
    }
    write_file(path, row.content);
    auto music = load_path(path);
    if (row.error.empty()) {
      EXPECT_FALSE(music->is_null()) << sdl_error();
      if (!music->is_null()) {
        EXPECT_EQ(music->item()->music_type(), row.type);
        P_MUSIC_STATIC().release_music(music);
      }
    } else {
      EXPECT_TRUE(music->is_null());
      EXPECT_EQ(sdl_error(), row.error);
      if (!music->is_null()) P_MUSIC_STATIC().release_music(music);
    }
  }
}

TEST(MusicDetection, ContentTestsKeepTheStreamPosition) {
  struct Case {
    Bytes head;
    int32_t type;
  };
  const Case cases[] = {
      {text("RIFF\0\0\0\0WAVE"s, 16), 2},
      {text("FORM\0\0\0\0ABCD"s, 16), 2},
      {text("OggS", 16), 5},
      {text("fLaC", 16), 8},
      {text("fLaX", 16), 3},
      {text("MThd", 16), 4},
      {text("ID3", 16), 6},
      {with_prefix({0xFF, 0xFB, 0x90}, 16), 6},
      {text("RIFF\0\0\0\0WAVF"s, 16), 3},
      {text("", 16), 3},
  };
  for (const Case& c : cases) {
    Bytes bytes = text("xyz", 3);
    bytes.insert(bytes.end(), c.head.begin(), c.head.end());
    MemoryStream stream(bytes);
    SDL_RWseek(stream.rw(), 3, RW_SEEK_SET);
    EXPECT_EQ(P_MUSIC_STATIC().detect_music_format(stream.pointer()), c.type);
    EXPECT_EQ(stream.position(), 3);
  }
  MemoryStream eleven(text("", 14));
  SDL_RWseek(eleven.rw(), 3, RW_SEEK_SET);
  EXPECT_EQ(P_MUSIC_STATIC().detect_music_format(eleven.pointer()), 0);
  EXPECT_EQ(sdl_error(), unreadable);
}

TEST(MusicDetection, SignatureAndCaseRules) {
  auto tag = [](std::initializer_list<uint8_t> b) {
    auto a = interop::array_of_size<interop::NX_NATURAL_8_ARRAY>(5);
    int i = 0;
    for (uint8_t v : b) a->set_i_th(v, i++);
    return a;
  };
  P_MUSIC_STATIC m;
  EXPECT_EQ(m.has_mp3_signature(tag({'I', 'D', '3', 0})), 1);
  EXPECT_EQ(m.has_mp3_signature(tag({0xFF, 0xFB, 0x90})), 1);
  EXPECT_EQ(m.has_mp3_signature(tag({0xFF, 0xF3, 0x10})), 1);
  EXPECT_EQ(m.has_mp3_signature(tag({0xFF, 0xEB, 0x90})), 0);  // incomplete sync
  EXPECT_EQ(m.has_mp3_signature(tag({0xFF, 0xFB, 0xF0})), 0);
  EXPECT_EQ(m.has_mp3_signature(tag({0xFF, 0xF9, 0x90})), 0);
  EXPECT_EQ(m.has_mp3_signature(tag({0xFF, 0xFB, 0x0C})), 0);
  EXPECT_EQ(m.has_mp3_signature(tag({0xFF, 0xFB, 0x9C})), 0);
  auto s = [](const char* t) { return NX_UTILITIES::c_string_literal(t); };
  EXPECT_EQ(m.equal_ignoring_case(s("mp3"), s("MP3")), 1);
  EXPECT_EQ(m.equal_ignoring_case(s("Mp3"), s("mP3")), 1);
  EXPECT_EQ(m.equal_ignoring_case(s(""), s("")), 1);
  EXPECT_EQ(m.equal_ignoring_case(s("MP"), s("MP3")), 0);
  EXPECT_EQ(m.equal_ignoring_case(s("MP3X"), s("MP3")), 0);
  EXPECT_EQ(m.equal_ignoring_case(s("\xe9"), s("\xc9")), 0);  // toupper of the C locale only
}

TEST(MusicLoading, FileErrors) {
  const std::string missing = temp_path("missing.wav");
  EXPECT_TRUE(load_path(missing)->is_null());
  EXPECT_EQ(sdl_error(), "Couldn't open '" + missing + "'");
  auto null_stream = interop::pointer_from<engine::RwopsPtr>(nullptr);
  EXPECT_TRUE(P_MUSIC_STATIC().load_music_stream(null_stream, 0, 1)->is_null());
  EXPECT_EQ(sdl_error(), "RWops pointer is NULL");
}

// With free_source 1 every failed load closes its stream exactly once: the WAV loader's
// own failures close it there, and the loader closes it in every other case (smpeg reads
// only a window over it). With free_source 0 the stream is the caller's, and nothing closes it.
TEST(MusicLoading, FailedLoadClosesItsStreamExactlyOnce) {
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t type;
    std::string error;
  };
  const Case cases[] = {
      {"detection", text("RIFF", 11), 0, unreadable},
      {"unsupported type", text("OggS"), 0, unrecognized},
      {"unsupported given type", text(""), 4, unrecognized},
      {"short WAV tag", text("RI", 2), 2, unreadable},
      {"WAV header", text("RIFF\0\0\0\0WAVX"s), 2, "Unrecognized file type (not WAVE)"},
      {"not a WAV", text("ID3"), 2, "Unknown WAVE format"},
      {"MP3 without audio", text(""), 6, no_audio},
  };
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int free_source : {1, 0}) {
      MemoryStream stream(c.bytes);
      EXPECT_TRUE(P_MUSIC_STATIC().load_music_stream(stream.pointer(), c.type, free_source)->is_null());
      EXPECT_EQ(sdl_error(), c.error);
      EXPECT_EQ(stream.closes(), free_source) << "free_source " << free_source;
    }
  }
}

TEST(MusicLoading, LoadedStreamIsClosedByTheRelease) {
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  for (int free_source : {1, 0}) {
    MemoryStream stream(wave_file(2, 44100, 16, never_silent_s16(64, 2)));
    auto music = P_MUSIC_STATIC().load_music_stream(stream.pointer(), 0, free_source);
    ASSERT_FALSE(music->is_null()) << sdl_error();
    EXPECT_EQ(stream.closes(), 0);
    P_MUSIC_STATIC().release_music(music);
    EXPECT_EQ(stream.closes(), free_source);
  }
  P_MUSIC_STATIC().release_music(interop::pointer_from<MusicPtr>(nullptr));  // does nothing
}

}  // namespace
}  // namespace cadenza::test_support
