// The MP3 scanner on small images built in code (tags, junk, damaged and foreign frames, cut
// ends) and on files made by lame: which frames it hands on, and what it refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "engine/mp3_frame_header.h"
#include "engine/mp3_frames.h"
#include "music_test_support.h"
#include "tests/support/mpeg_frames.h"

namespace cadenza::test_support {
namespace {

using engine::Mp3Layout;
using engine::Mp3Scan;
using engine::Mp3Segment;
using engine::MpegVersion;
using Frame = MpegImage::Frame;

// A reader over `bytes` that counts its calls and serves at most `served` bytes.
struct BytesReader {
  const Bytes& bytes;
  std::size_t served = SIZE_MAX;
  int calls = 0;

  engine::Mp3Reader reader() {
    return [this](int32_t offset, uint8_t* into, int32_t count) {
      ++calls;
      const std::size_t end = std::min(bytes.size(), served);
      if (offset < 0 || count < 0 || std::size_t(offset) >= end) return 0;
      const int32_t n = int32_t(std::min<std::size_t>(std::size_t(count), end - std::size_t(offset)));
      std::memcpy(into, bytes.data() + offset, std::size_t(n));
      return n;
    };
  }
};

Mp3Scan scan(const Bytes& bytes) {
  BytesReader r{bytes};
  return engine::scan_mp3_frames(r.reader(), int32_t(bytes.size()));
}

// The segments that `frames` make, adjacent frames merged.
std::vector<Mp3Segment> segments_of(const std::vector<Frame>& frames) {
  std::vector<Mp3Segment> out;
  for (const Frame& f : frames) {
    if (!out.empty() && out.back().offset + out.back().length == f.offset) {
      out.back().length += f.length;
    } else {
      out.push_back({f.offset, f.length});
    }
  }
  return out;
}

std::string describe(const std::vector<Mp3Segment>& segments) {
  std::string text;
  for (const Mp3Segment& s : segments) text += "[" + std::to_string(s.offset) + "+" + std::to_string(s.length) + "]";
  return text.empty() ? "none" : text;
}

std::string describe(const Mp3Scan& result) {
  if (const auto* refusal = std::get_if<std::string>(&result)) return "refused: " + *refusal;
  return describe(std::get<Mp3Layout>(result).segments);
}

TEST(Mp3FrameHeader, FieldsAndLengthsOfEachVersionAndLayer) {
  struct Row {
    FrameKind kind;
    MpegVersion version;
    int layer, bitrate, rate;
    bool mono;
  };
  const Row rows[] = {
      {mpeg1_l3, MpegVersion::mpeg1, 3, 128000, 44100, false},
      {mpeg1_l3_padded, MpegVersion::mpeg1, 3, 128000, 44100, false},
      {mpeg1_l3_48k, MpegVersion::mpeg1, 3, 128000, 48000, false},
      {mpeg1_l1, MpegVersion::mpeg1, 1, 384000, 44100, false},
      {mpeg1_l2_mono, MpegVersion::mpeg1, 2, 192000, 32000, true},
      {mpeg2_l3, MpegVersion::mpeg2, 3, 64000, 22050, false},
      {mpeg2_l3_16k_padded, MpegVersion::mpeg2, 3, 160000, 16000, false},
      {mpeg25_l3, MpegVersion::mpeg25, 3, 32000, 11025, false},
  };
  for (const Row& row : rows) {
    const uint8_t bytes[4] = {0xFF, row.kind.b1, row.kind.b2, row.kind.b3};
    const auto h = engine::parse_mp3_frame_header(bytes);
    ASSERT_TRUE(h.has_value()) << int(row.kind.b1) << " " << int(row.kind.b2);
    EXPECT_EQ(h->version, row.version);
    EXPECT_EQ(h->layer, row.layer);
    EXPECT_EQ(h->bitrate, row.bitrate);
    EXPECT_EQ(h->sample_rate, row.rate);
    EXPECT_EQ(h->mono, row.mono);
    EXPECT_EQ(h->frame_length(), row.kind.length) << "header " << int(row.kind.b1) << " " << int(row.kind.b2);
  }
  const uint8_t free_format[4] = {0xFF, 0xFB, 0x00, 0x44};
  EXPECT_TRUE(engine::parse_mp3_frame_header(free_format)->free_format());
}

TEST(Mp3FrameHeader, RefusesReservedFieldsAndMissingSync) {
  const uint8_t invalid[][4] = {
      {0xFF, 0xEB, 0x90, 0x44},  // version 01, reserved
      {0xFF, 0xF9, 0x90, 0x44},  // layer 00, reserved
      {0xFF, 0xFB, 0xF0, 0x44},  // bitrate index 15
      {0xFF, 0xFB, 0x9C, 0x44},  // rate index 3
      {0xFE, 0xFB, 0x90, 0x44},  // sync broken in the first byte
      {0xFF, 0xDB, 0x90, 0x44},  // sync broken in the second byte
  };
  for (const auto& bytes : invalid) {
    EXPECT_FALSE(engine::parse_mp3_frame_header(bytes).has_value()) << int(bytes[1]) << " " << int(bytes[2]);
  }
}

// One image and what the scan must make of it: the frames handed on, or a refusal.
struct Case {
  std::string name;
  Bytes image;
  std::vector<Frame> kept;  // when `refusal` is empty
  std::string refusal;
};

Case kept_case(std::string name, const MpegImage& m, std::vector<Frame> kept) {
  return {std::move(name), m.image(), std::move(kept), ""};
}
Case refused_case(std::string name, const MpegImage& m, std::string text) {
  return {std::move(name), m.image(), {}, std::move(text)};
}

std::vector<Case> cases() {
  std::vector<Case> all;
  {
    MpegImage m;
    m.frames(mpeg1_l3, 3);
    m.frames(mpeg1_l3_padded, 2);
    all.push_back(kept_case("plain frames, padded among them", m, m.all_frames()));
  }
  {
    MpegImage m;
    m.bytes(id3v2_tag(junk(300)));
    m.frames(mpeg1_l3, 5);
    all.push_back(kept_case("one ID3v2 tag", m, m.all_frames()));
  }
  {
    // The tag holds a chain of frames of its own, as a cover picture may by chance.
    MpegImage inner;
    inner.frames(mpeg2_l3, 4);
    MpegImage m;
    m.bytes(id3v2_tag(inner.image()));
    m.bytes(id3v2_tag(junk(50), 50, 0x10));
    m.frames(mpeg1_l3, 4);
    all.push_back(kept_case("two ID3v2 tags, frames inside the first, a footer on the second", m, m.all_frames()));
  }
  {
    // Declared larger than the data: not passed over, so the frames after it are still found.
    MpegImage m;
    m.bytes(id3v2_tag(junk(40), 1000000));
    m.frames(mpeg1_l3, 4);
    all.push_back(kept_case("an ID3v2 tag whose size does not fit", m, m.all_frames()));
  }
  {
    // Two frames alone make no confirmed chain unless they end exactly at the data's end.
    MpegImage m;
    m.frames(mpeg1_l3, 2);
    m.bytes(id3v1_tag());
    all.push_back(kept_case("ID3v1 at the end", m, m.all_frames()));
  }
  {
    MpegImage m;
    m.frames(mpeg1_l3, 2);
    m.bytes(ape_tag(true));
    m.bytes(id3v1_tag());
    all.push_back(kept_case("APEv2 with header, then ID3v1", m, m.all_frames()));
  }
  {
    MpegImage m;
    m.frames(mpeg1_l3, 2);
    m.bytes(id3v1_tag());
    m.bytes(ape_tag(false));
    all.push_back(kept_case("ID3v1, then APEv2 without header", m, m.all_frames()));
  }
  {
    MpegImage m;
    m.frames(mpeg1_l3, 2);
    m.bytes(ape_tag(true, 5000));
    all.push_back(
        refused_case("APEv2 whose size does not fit stays, so two frames do not chain", m, engine::mp3_no_audio_text));
  }
  {
    // A lone header in the junk, with a header where its frame would end but none after.
    MpegImage m;
    m.bytes(junk(100));
    m.frame(mpeg1_l3);
    m.frame(mpeg1_l3);
    m.bytes(junk(100, 2));
    MpegImage lone = m;
    lone.frames(mpeg1_l3, 4);
    std::vector<Frame> kept(lone.all_frames().begin() + 2, lone.all_frames().end());
    all.push_back(kept_case("junk before, with two chained headers in it", lone, kept));
  }
  {
    MpegImage m;
    m.frames(mpeg1_l3, 3);
    m.bytes(junk(77));
    m.frames(mpeg1_l3, 4);
    std::vector<Frame> kept = m.all_frames();
    kept.erase(kept.begin() + 2);  // the frame before the junk
    all.push_back(kept_case("junk inside: the frame before it goes too", m, kept));
  }
  {
    MpegImage m;
    m.frames(mpeg1_l3, 4);
    m.bytes(junk(1000));
    all.push_back(kept_case("junk after the last frame", m, m.all_frames()));
  }
  {
    MpegImage m;
    m.frames(mpeg1_l3, 4);
    const Frame f = m.frame(mpeg1_l3);
    Bytes cut(m.image().begin(), m.image().begin() + f.offset + 100);
    all.push_back({"a last frame cut short", cut, {m.all_frames().begin(), m.all_frames().end() - 1}, ""});
  }
  {
    MpegImage m;
    m.frames(mpeg1_l3, 3);
    m.frame(mpeg1_l3_mono);
    m.frames(mpeg1_l3, 3);
    std::vector<Frame> kept = m.all_frames();
    kept.erase(kept.begin() + 3);
    all.push_back(kept_case("a frame with its mode flipped to mono is dropped alone", m, kept));
  }
  {
    MpegImage m;
    m.frames(mpeg1_l3, 3);
    m.frame(mpeg1_l3_48k);
    m.frame(mpeg2_l3);
    m.frames(mpeg1_l3, 3);
    std::vector<Frame> kept = m.all_frames();
    kept.erase(kept.begin() + 3, kept.begin() + 5);
    all.push_back(kept_case("frames of another rate and version are dropped", m, kept));
  }
  {
    MpegImage m;
    m.frames(mpeg1_l3, 5);
    m.bytes(junk(30));
    m.frame(mpeg1_l3);
    std::vector<Frame> kept = m.all_frames();
    kept.erase(kept.begin() + 4);
    all.push_back(kept_case("a resync on a last frame that ends at the data's end", m, kept));
  }
  {
    MpegImage m;
    m.frame(mpeg2_l3_16k_padded);
    all.push_back(kept_case("a single frame that is the whole data", m, m.all_frames()));
  }
  {
    MpegImage m;
    m.frames(mpeg25_l3, 5);
    all.push_back(refused_case("MPEG-2.5", m, engine::mp3_mpeg25_text));
  }
  {
    MpegImage m;
    m.bytes(junk(20));
    m.frames(mpeg25_l3, 3);
    m.frames(mpeg1_l3, 5);
    all.push_back(refused_case("MPEG-2.5 first, MPEG-1 after", m, engine::mp3_mpeg25_text));
  }
  {
    MpegImage m;
    m.frames(mpeg1_l3_free, 6);
    all.push_back(refused_case("free format", m, engine::mp3_free_format_text));
  }
  {
    MpegImage m;
    m.bytes(junk(5000));
    m.frame(mpeg1_l3);  // a lone frame in the middle
    m.bytes(junk(500, 3));
    all.push_back(refused_case("only junk", m, engine::mp3_no_audio_text));
  }
  all.push_back(refused_case("no bytes", MpegImage{}, engine::mp3_no_audio_text));
  {
    MpegImage m;
    m.bytes(id3v2_tag(junk(200)));
    all.push_back(refused_case("a tag alone", m, engine::mp3_no_audio_text));
  }
  return all;
}

TEST(Mp3Frames, KeepsTheWholeFramesOfTheFirstStream) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Mp3Scan result = scan(c.image);
    if (!c.refusal.empty()) {
      EXPECT_EQ(describe(result), "refused: " + c.refusal);
      continue;
    }
    EXPECT_EQ(describe(result), describe(segments_of(c.kept)));
    if (const auto* layout = std::get_if<Mp3Layout>(&result)) {
      EXPECT_EQ(layout->frame_count, int32_t(c.kept.size()));
      int64_t bytes = 0;
      for (const Frame& f : c.kept) bytes += f.length;
      EXPECT_EQ(layout->bytes(), bytes);
    }
  }
}

TEST(Mp3Frames, LayoutNamesTheStream) {
  struct Row {
    FrameKind kind;
    int rate, channels, version, layer;
  };
  for (const Row& row : {Row{mpeg1_l3, 44100, 2, 1, 3}, Row{mpeg1_l1, 44100, 2, 1, 1},
                         Row{mpeg1_l2_mono, 32000, 1, 1, 2}, Row{mpeg2_l3_16k_padded, 16000, 2, 2, 3}}) {
    MpegImage m;
    m.frames(row.kind, 4);
    const Mp3Scan result = scan(m.image());
    ASSERT_TRUE(std::holds_alternative<Mp3Layout>(result)) << describe(result);
    const auto& layout = std::get<Mp3Layout>(result);
    EXPECT_EQ(layout.sample_rate, row.rate);
    EXPECT_EQ(layout.channels, row.channels);
    EXPECT_EQ(layout.version, row.version);
    EXPECT_EQ(layout.layer, row.layer);
    EXPECT_EQ(describe(layout.segments), describe(segments_of(m.all_frames())));
  }
}

// Cut at every length, with tags around, the layout holds exactly the original frames that
// are whole within what is left; the scan refuses only while those are too few to confirm.
TEST(Mp3Frames, EveryTruncationKeepsOnlyWholeOriginalFrames) {
  MpegImage m;
  m.bytes(id3v2_tag(junk(60)));
  m.frames(mpeg1_l3, 3);
  m.frames(mpeg1_l3_padded, 2);
  m.bytes(id3v1_tag());
  const auto& frames = m.all_frames();
  for (int32_t length = 0; length <= m.size(); ++length) {
    const Bytes cut(m.image().begin(), m.image().begin() + length);
    const Mp3Scan result = scan(cut);
    std::vector<Frame> whole;
    for (const Frame& f : frames) {
      if (f.offset + f.length <= length) whole.push_back(f);
    }
    if (const auto* layout = std::get_if<Mp3Layout>(&result)) {
      ASSERT_EQ(describe(layout->segments), describe(segments_of(whole))) << "cut at " << length;
    } else {
      // Refused only while fewer than three headers are there and the frames do not end the data.
      ASSERT_LE(whole.size(), 2u) << "cut at " << length << ": " << describe(result);
    }
  }
}

// The reader gives fewer bytes than the length it was given: inside a frame, at the end of
// a block that a frame runs past, and right after two frames (which then end the data).
TEST(Mp3Frames, DataEndsWhereTheReaderStops) {
  MpegImage m;
  m.frames(mpeg1_l3, 200);  // past a second block, whose read at the end finds nothing
  const auto& frames = m.all_frames();
  for (const std::size_t served :
       {std::size_t(frames[6].offset + 100), std::size_t(32 * 1024), std::size_t(frames[2].offset)}) {
    std::vector<Frame> whole;
    for (const Frame& f : frames) {
      if (std::size_t(f.offset + f.length) <= served) whole.push_back(f);
    }
    BytesReader r{m.image(), served};
    const Mp3Scan result = engine::scan_mp3_frames(r.reader(), m.size());
    EXPECT_EQ(describe(result), describe(segments_of(whole))) << "served " << served;
  }
}

// A 5-minute file of 7 MB, read in blocks: about one reader call per 32 KB.
TEST(Mp3Frames, LongFileScansInFewReads) {
  MpegImage m;
  m.frames(mpeg1_l3, 7 * 1024 * 1024 / 417);
  m.bytes(id3v1_tag());
  BytesReader r{m.image()};
  const Mp3Scan result = engine::scan_mp3_frames(r.reader(), m.size());
  ASSERT_TRUE(std::holds_alternative<Mp3Layout>(result));
  EXPECT_EQ(std::get<Mp3Layout>(result).frame_count, int32_t(m.all_frames().size()));
  EXPECT_LE(r.calls, m.size() / (32 * 1024) + 4);
}

// Files that lame makes are handed on whole, at every rate that smpeg decodes.
TEST(Mp3Frames, LameFilesPassWhole) {
  struct Row {
    int rate, channels, version;
  };
  const Row rows[] = {{16000, 1, 2}, {22050, 2, 2}, {24000, 1, 2}, {32000, 2, 1},
                      {44100, 1, 1}, {48000, 2, 1}, {16000, 2, 2}, {44100, 2, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.rate) + " Hz, " + std::to_string(row.channels) + " channels");
    const int kbps = row.rate < 32000 ? 64 : 128;
    const Bytes mp3 = read_file(lame_mp3(tone_wave(1, row.channels, row.rate, 16), "rate.mp3", kbps));
    const Mp3Scan result = scan(mp3);
    ASSERT_TRUE(std::holds_alternative<Mp3Layout>(result)) << describe(result);
    const auto& layout = std::get<Mp3Layout>(result);
    EXPECT_EQ(describe(layout.segments), describe(std::vector<Mp3Segment>{{0, int32_t(mp3.size())}}));
    EXPECT_EQ(layout.sample_rate, row.rate);
    EXPECT_EQ(layout.channels, row.channels);
    EXPECT_EQ(layout.version, row.version);
    EXPECT_EQ(layout.layer, 3);
  }
}

TEST(Mp3Frames, LameMpeg25IsRefused) {
  for (int rate : {8000, 11025, 12000}) {
    const Bytes mp3 = read_file(lame_mp3(tone_wave(1, 2, rate, 16), "low.mp3", 32));
    EXPECT_EQ(describe(scan(mp3)), std::string("refused: ") + engine::mp3_mpeg25_text) << rate << " Hz";
  }
}

}  // namespace
}  // namespace cadenza::test_support
