#pragma once
// Small MPEG audio images built in code for the MP3 scanner's tests: frames of a few kinds,
// whose lengths were worked out by hand, with tags and junk put where a test wants them.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace cadenza::test_support {

// The three header bytes after 0xFF, and the frame's whole length in bytes.
struct FrameKind {
  uint8_t b1, b2, b3;
  int length;
};

// MPEG-1 layer III, 128 kbps, 44.1 kHz, joint stereo: 144 * 128000 / 44100 = 417 bytes.
inline constexpr FrameKind mpeg1_l3{0xFB, 0x90, 0x44, 417};
// The same with the padding bit: 418 bytes.
inline constexpr FrameKind mpeg1_l3_padded{0xFB, 0x92, 0x44, 418};
// The same in mono (channel mode 3).
inline constexpr FrameKind mpeg1_l3_mono{0xFB, 0x90, 0xC4, 417};
// MPEG-1 layer III, 128 kbps, 48 kHz: 384 bytes.
inline constexpr FrameKind mpeg1_l3_48k{0xFB, 0x94, 0x44, 384};
// MPEG-1 layer I, 384 kbps, 44.1 kHz: (12 * 384000 / 44100) * 4 = 416 bytes.
inline constexpr FrameKind mpeg1_l1{0xFF, 0xC0, 0x00, 416};
// MPEG-1 layer II, 192 kbps, 32 kHz, mono, with CRC: 144 * 192000 / 32000 = 864 bytes.
inline constexpr FrameKind mpeg1_l2_mono{0xFC, 0xA8, 0xC0, 864};
// MPEG-2 layer III, 64 kbps, 22.05 kHz: 72 * 64000 / 22050 = 208 bytes.
inline constexpr FrameKind mpeg2_l3{0xF3, 0x80, 0x44, 208};
// MPEG-2 layer III, 160 kbps, 16 kHz, padded: 72 * 160000 / 16000 + 1 = 721 bytes.
inline constexpr FrameKind mpeg2_l3_16k_padded{0xF3, 0xEA, 0x00, 721};
// MPEG-2.5 layer III, 32 kbps, 11.025 kHz: 72 * 32000 / 11025 = 208 bytes.
inline constexpr FrameKind mpeg25_l3{0xE3, 0x40, 0x44, 208};
// A free-format MPEG-1 layer III frame (bitrate index 0), 300 bytes as this image makes it.
inline constexpr FrameKind mpeg1_l3_free{0xFB, 0x00, 0x44, 300};

// An image grown piece by piece; each frame's place in it is kept.
class MpegImage {
 public:
  struct Frame {
    int32_t offset;
    int32_t length;
  };

  // A frame of `kind`, its body a pattern without 0xFF (so it holds no sync); returns its place.
  Frame frame(const FrameKind& kind);
  void frames(const FrameKind& kind, int count);
  void bytes(const Bytes& more) { image_.insert(image_.end(), more.begin(), more.end()); }
  void bytes(const std::string& more) { bytes(to_bytes(more)); }

  const Bytes& image() const { return image_; }
  const std::vector<Frame>& all_frames() const { return frames_; }
  int32_t size() const { return static_cast<int32_t>(image_.size()); }

 private:
  Bytes image_;
  std::vector<Frame> frames_;
};

// An ID3v2.3 tag: header ("ID3", version 3.0, `flags`, syncsafe `declared` size), then `body`;
// a footer ("3DI" ...) of 10 bytes when flags has 0x10.
Bytes id3v2_tag(const Bytes& body, uint32_t declared, uint8_t flags = 0);
Bytes id3v2_tag(const Bytes& body);
// An ID3v1 tag: "TAG" and 125 bytes of text.
Bytes id3v1_tag();
// An APEv2 tag with one item: header (when `with_header`), item, footer; its size field says
// `declared`, or the true size when `declared` is 0.
Bytes ape_tag(bool with_header, uint32_t declared = 0);
// `count` bytes of junk that hold no 0xFF.
Bytes junk(std::size_t count, uint32_t seed = 1);

}  // namespace cadenza::test_support
