/*
 * Builds byte vectors piece by piece: an image that records where each frame starts, and separate
 * tag and junk blocks to put around the frames. Frame bodies and junk are reduced modulo 255, so
 * 0xFF cannot occur in them and look like the start of a header.
 */
#include "tests/support/mpeg_frames.h"

#include "tests/support/audio_files.h"

namespace cadenza::test_support {

MpegImage::Frame MpegImage::frame(const FrameKind& kind) {
  const Frame f{size(), kind.length};
  image_.insert(image_.end(), {0xFF, kind.b1, kind.b2, kind.b3});
  for (int i = 4; i < kind.length; ++i) image_.push_back(static_cast<uint8_t>((f.offset + i * 7) % 255));
  frames_.push_back(f);
  return f;
}

void MpegImage::frames(const FrameKind& kind, int count) {
  for (int i = 0; i < count; ++i) frame(kind);
}

Bytes id3v2_tag(const Bytes& body, uint32_t declared, uint8_t flags) {
  Bytes tag = to_bytes("ID3");
  tag.insert(tag.end(), {3, 0, flags});
  // Seven bits go into each byte, highest first: a declared 300 becomes 0, 0, 2, 44.
  for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(static_cast<uint8_t>((declared >> shift) & 0x7F));
  tag.insert(tag.end(), body.begin(), body.end());
  if (flags & 0x10) {
    Bytes footer(tag.begin(), tag.begin() + 10);
    footer[0] = '3', footer[1] = 'D', footer[2] = 'I';
    tag.insert(tag.end(), footer.begin(), footer.end());
  }
  return tag;
}

Bytes id3v2_tag(const Bytes& body) { return id3v2_tag(body, static_cast<uint32_t>(body.size())); }

Bytes id3v1_tag() {
  Bytes tag = to_bytes("TAG");
  tag.resize(128, 'x');
  return tag;
}

Bytes ape_tag(bool with_header, uint32_t declared) {
  const Bytes item = to_bytes(le32(5) + le32(0) + "Title" + std::string(1, '\0') + "tones");
  // The size covers the item and the footer but not the header: 19 + 32 = 51.
  const uint32_t size = declared != 0 ? declared : static_cast<uint32_t>(item.size() + 32);
  auto header_or_footer = [&](bool is_header) {
    // The top bit says that the tag has a header, bit 29 that this block is the header itself.
    const uint32_t flags = (with_header ? 0x80000000u : 0) | (is_header ? 0x20000000u : 0);
    return to_bytes("APETAGEX" + le32(2000) + le32(size) + le32(1) + le32(flags) + std::string(8, '\0'));
  };
  Bytes tag = with_header ? header_or_footer(true) : Bytes{};
  tag.insert(tag.end(), item.begin(), item.end());
  const Bytes footer = header_or_footer(false);
  tag.insert(tag.end(), footer.begin(), footer.end());
  return tag;
}

Bytes junk(std::size_t count, uint32_t seed) {
  Bytes out(count);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>((x >> 24) % 255);
  }
  return out;
}

}  // namespace cadenza::test_support
