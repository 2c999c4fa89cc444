#include "engine/mp3_tags.h"

#include <cstring>

namespace cadenza::engine {

namespace {

constexpr int32_t id3v2_header_bytes = 10;
constexpr int32_t id3v2_footer_bytes = 10;
constexpr uint8_t id3v2_footer_flag = 0x10;
constexpr int32_t id3v1_bytes = 128;
constexpr int32_t ape_footer_bytes = 32;
constexpr uint32_t ape_has_header_flag = 0x80000000u;

uint32_t le32(const uint8_t* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// The whole size of the ID3v2 tag at `at`, header and footer included; 0 when none stands there.
int64_t id3v2_tag_bytes(Mp3BlockCache& data, int64_t at) {
  uint8_t h[id3v2_header_bytes];
  if (!data.read(at, h, id3v2_header_bytes) || std::memcmp(h, "ID3", 3) != 0) return 0;
  if (h[3] == 0xFF || h[4] == 0xFF) return 0;
  int64_t size = 0;
  for (int i = 6; i < 10; ++i) {
    if (h[i] & 0x80) return 0;  // each size byte carries 7 bits
    size = size << 7 | h[i];
  }
  return id3v2_header_bytes + size + ((h[5] & id3v2_footer_flag) ? id3v2_footer_bytes : 0);
}

// The bytes of the APEv2 tag that ends at `end`; 0 when none does, or its size does not fit.
int64_t ape_tag_bytes(Mp3BlockCache& data, int64_t start, int64_t end) {
  uint8_t f[ape_footer_bytes];
  if (end - start < ape_footer_bytes || !data.read(end - ape_footer_bytes, f, ape_footer_bytes)) return 0;
  if (std::memcmp(f, "APETAGEX", 8) != 0) return 0;
  // The size counts the items and the footer; a header of 32 bytes may stand before them.
  const int64_t size = le32(f + 12);
  const int64_t whole = size + ((le32(f + 20) & ape_has_header_flag) ? ape_footer_bytes : 0);
  if (size < ape_footer_bytes || whole > end - start) return 0;
  return whole;
}

bool id3v1_at_end(Mp3BlockCache& data, int64_t start, int64_t end) {
  uint8_t t[3];
  return end - start >= id3v1_bytes && data.read(end - id3v1_bytes, t, 3) && std::memcmp(t, "TAG", 3) == 0;
}

}  // namespace

int64_t skip_id3v2_tags(Mp3BlockCache& data) {
  int64_t at = 0;
  for (;;) {
    const int64_t tag = id3v2_tag_bytes(data, at);
    if (tag == 0 || tag > data.length() - at) return at;
    at += tag;
  }
}

int64_t strip_end_tags(Mp3BlockCache& data, int64_t start, int64_t end) {
  bool id3v1_cut = false, ape_cut = false;
  for (;;) {
    if (!id3v1_cut && id3v1_at_end(data, start, end)) {
      end -= id3v1_bytes;
      id3v1_cut = true;
    } else if (const int64_t ape = ape_cut ? 0 : ape_tag_bytes(data, start, end); ape > 0) {
      end -= ape;
      ape_cut = true;
    } else {
      return end;
    }
  }
}

}  // namespace cadenza::engine
