// The window over an MP3's frames: reads and seeks see the segments as one stream, the
// source stays open after the window closes, and smpeg decodes through it exactly what it
// decodes from the file itself.

#include <gtest/gtest.h>

#include <SDL.h>
#include <smpeg.h>

#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/mp3_frames.h"
#include "engine/mp3_window.h"
#include "music_test_support.h"
#include "tests/support/memory_stream.h"
#include "tests/support/mpeg_frames.h"
#include "tests/support/smpeg_decode.h"

namespace cadenza::test_support {
namespace {

using engine::Mp3Layout;
using engine::open_mp3_window;

// Closes the window on every path; the source is the test's.
struct Window {
  SDL_RWops* rw;
  ~Window() {
    if (rw) SDL_RWclose(rw);
  }
};

std::shared_ptr<const Mp3Layout> layout_of(std::vector<engine::Mp3Segment> segments) {
  auto layout = std::make_shared<Mp3Layout>();
  layout->segments = std::move(segments);
  return layout;
}

// The bytes of the segments of `source`, one after the other.
std::string concatenation(const std::string& source, const Mp3Layout& layout) {
  std::string out;
  for (const auto& s : layout.segments) out += source.substr(std::size_t(s.offset), std::size_t(s.length));
  return out;
}

const std::string source_bytes = pattern(200);
// Segments of every shape: adjacent ones, a one-byte one, one that ends the source.
const std::vector<engine::Mp3Segment> segments = {{10, 5}, {40, 1}, {41, 20}, {100, 33}, {199, 1}};

TEST(Mp3Window, ReadsInAnyChunkSizeGiveTheSegmentsInOrder) {
  const auto layout = layout_of(segments);
  const std::string expected = concatenation(source_bytes, *layout);
  for (int chunk = 1; chunk <= 61; ++chunk) {
    MemoryStream source(source_bytes);
    Window window{open_mp3_window(source.rw(), layout)};
    std::string got;
    std::vector<char> buffer(std::size_t(chunk) + 8, '#');
    for (;;) {
      // Another user moves the source between reads.
      SDL_RWseek(source.rw(), 3, RW_SEEK_SET);
      const int n = SDL_RWread(window.rw, buffer.data(), 1, chunk);
      ASSERT_GE(n, 0);
      ASSERT_EQ(buffer[std::size_t(chunk)], '#') << "a read wrote past its buffer";
      got.append(buffer.data(), std::size_t(n));
      if (n < chunk) break;
    }
    EXPECT_EQ(got, expected) << "chunks of " << chunk;
    EXPECT_EQ(SDL_RWread(window.rw, buffer.data(), 1, chunk), 0) << "a read at the end";
  }
}

TEST(Mp3Window, SeeksAreRelativeToTheWindowAndClamped) {
  const auto layout = layout_of(segments);
  const std::string expected = concatenation(source_bytes, *layout);
  const int length = int(expected.size());
  MemoryStream source(source_bytes);
  Window window{open_mp3_window(source.rw(), layout)};
  struct Row {
    int offset, whence, position;
  };
  // Each from where the row before left the window (after its read of up to 8 bytes).
  const Row rows[] = {
      {4, RW_SEEK_SET, 4},
      {2, RW_SEEK_CUR, 14},
      {-1, RW_SEEK_END, length - 1},
      {-8, RW_SEEK_END, length - 8},
      {-30, RW_SEEK_CUR, length - 30},
      {5, RW_SEEK_SET, 5},
      {-100, RW_SEEK_CUR, 0},
      {100, RW_SEEK_END, length},
      {-1000, RW_SEEK_SET, 0},
      {26, RW_SEEK_SET, 26},  // the one-byte segment
  };
  for (const Row& row : rows) {
    ASSERT_EQ(SDL_RWseek(window.rw, row.offset, row.whence), row.position) << row.offset << " from " << row.whence;
    char buffer[8];
    const int n = SDL_RWread(window.rw, buffer, 1, 8);
    EXPECT_EQ(std::string(buffer, std::size_t(n)), expected.substr(std::size_t(row.position), 8))
        << "read at " << row.position;
  }
  EXPECT_EQ(SDL_RWseek(window.rw, 0, 7), -1) << "an unknown whence";
}

TEST(Mp3Window, CountsWholeObjectsAndRefusesWrites) {
  const auto layout = layout_of(segments);
  const std::string expected = concatenation(source_bytes, *layout);  // 60 bytes
  MemoryStream source(source_bytes);
  Window window{open_mp3_window(source.rw(), layout)};
  char buffer[64];
  SDL_RWseek(window.rw, -10, RW_SEEK_END);
  EXPECT_EQ(SDL_RWread(window.rw, buffer, 4, 3), 2) << "two whole objects of 4 in the last 10 bytes";
  EXPECT_EQ(std::string(buffer, 10), expected.substr(expected.size() - 10));
  EXPECT_EQ(SDL_RWread(window.rw, buffer, 0, 3), 0);
  EXPECT_EQ(SDL_RWread(window.rw, buffer, 4, -1), 0);
  EXPECT_EQ(SDL_RWwrite(window.rw, "abc", 1, 3), -1);
}

TEST(Mp3Window, AnEmptyLayoutIsAnEmptyStream) {
  MemoryStream source(source_bytes);
  Window window{open_mp3_window(source.rw(), layout_of({}))};
  char buffer[4];
  EXPECT_EQ(SDL_RWseek(window.rw, 0, RW_SEEK_END), 0);
  EXPECT_EQ(SDL_RWread(window.rw, buffer, 1, 4), 0);
}

TEST(Mp3Window, CloseLeavesTheSourceOpen) {
  MemoryStream source(source_bytes);
  SDL_RWops* window = open_mp3_window(source.rw(), layout_of(segments));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SDL_RWclose(window), 0);
  EXPECT_EQ(source.closes(), 0);
  char byte = 0;
  EXPECT_EQ(SDL_RWseek(source.rw(), 40, RW_SEEK_SET), 40);
  EXPECT_EQ(SDL_RWread(source.rw(), &byte, 1, 1), 1);
  EXPECT_EQ(byte, source_bytes[40]);
}

// Measured here for the loader: a decoder that finds no audio is still returned, and has not
// closed the stream; deleting the decoder closes it, once.
TEST(Mp3Window, SmpegClosesItsStreamOnDeleteOnly) {
  MemoryStream stream(to_text(junk(3000)));
  SMPEG_Info info;
  std::memset(&info, 0, sizeof info);
  SMPEG* mpeg = SMPEG_new_rwops(stream.rw(), &info, 0);
  ASSERT_NE(mpeg, nullptr);
  EXPECT_EQ(info.has_audio, 0);
  EXPECT_EQ(stream.closes(), 0);
  SMPEG_delete(mpeg);
  EXPECT_EQ(stream.closes(), 1);
}

std::shared_ptr<const Mp3Layout> scanned(const Bytes& bytes) {
  const auto result = engine::scan_mp3_frames(
      [&bytes](int32_t offset, uint8_t* into, int32_t count) {
        const int32_t n = std::min<int32_t>(count, int32_t(bytes.size()) - offset);
        std::memcpy(into, bytes.data() + offset, std::size_t(std::max(n, 0)));
        return std::max(n, 0);
      },
      int32_t(bytes.size()));
  if (const auto* refusal = std::get_if<std::string>(&result)) ADD_FAILURE() << *refusal;
  return std::make_shared<const Mp3Layout>(std::get<Mp3Layout>(result));
}

// smpeg through the window over `file` (whose decoder closes the window, not the source).
Bytes decode_through_window(const Bytes& file) {
  MemoryStream source(file);
  SDL_RWops* window = open_mp3_window(source.rw(), scanned(file));
  const Bytes decoded = smpeg_decode(window);
  EXPECT_EQ(source.closes(), 0);
  return decoded;
}

TEST(Mp3Window, SmpegDecodesThroughTheWindowWhatItDecodesFromTheFile) {
  for (const int channels : {1, 2}) {
    const std::string mp3 = lame_mp3(tone_wave(2, channels, 44100, 16), "window.mp3", 128);
    const Bytes file = read_file(mp3);
    const Bytes direct = smpeg_decode(mp3);
    ASSERT_GT(direct.size(), 44100u * 4) << "smpeg decoded less than a second from the file";
    EXPECT_TRUE(decode_through_window(file) == direct) << channels << " channels";

    // The same frames between tags and junk decode the same.
    Bytes wrapped = id3v2_tag(junk(5000));
    wrapped.insert(wrapped.end(), file.begin(), file.end());
    const Bytes tail = junk(333);
    wrapped.insert(wrapped.end(), tail.begin(), tail.end());
    const Bytes tag = id3v1_tag();
    wrapped.insert(wrapped.end(), tag.begin(), tag.end());
    EXPECT_TRUE(decode_through_window(wrapped) == direct) << channels << " channels, between tags";
  }
}

}  // namespace
}  // namespace cadenza::test_support
