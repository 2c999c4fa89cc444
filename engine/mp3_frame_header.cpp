/*
 * Decodes the four header bytes and derives the frame's length from the result.
 * parse_mp3_frame_header() turns down reserved values before any table lookup, which keeps the
 * indexes in range and leaves frame_length() a sample rate above zero to divide by. same_stream()
 * ignores bitrate and padding, so frames of a variable-bitrate stream still match.
 */
#include "engine/mp3_frame_header.h"

namespace cadenza::engine {

namespace {

// Kilobits per second by bitrate index 1 to 14 (index 0 is free format, 15 is invalid).
constexpr int16_t mpeg1_kbps[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // layer III
};
// MPEG-2 and MPEG-2.5 share one table for layers II and III.
constexpr int16_t mpeg2_kbps[2][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},  // layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // layers II, III
};
constexpr int32_t mpeg1_rates[3] = {44100, 48000, 32000};

}  // namespace

int32_t Mp3FrameHeader::frame_length() const {
  if (free_format()) return 0;
  const int64_t pad = padded ? 1 : 0;
  int64_t length;
  if (layer == 1) {
    length = (12 * int64_t{bitrate} / sample_rate + pad) * 4;
  } else if (layer == 3 && version != MpegVersion::mpeg1) {
    length = 72 * int64_t{bitrate} / sample_rate + pad;  // half the samples of an MPEG-1 frame
  } else {
    // For example, 128000 at 44100 Hz gives 417 bytes, or 418 when padded.
    length = 144 * int64_t{bitrate} / sample_rate + pad;
  }
  return static_cast<int32_t>(length);
}

bool Mp3FrameHeader::same_stream(const Mp3FrameHeader& other) const {
  return version == other.version && layer == other.layer && rate_index == other.rate_index && mono == other.mono;
}

std::optional<Mp3FrameHeader> parse_mp3_frame_header(const uint8_t bytes[4]) {
  if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return std::nullopt;
  const int version_bits = (bytes[1] >> 3) & 3;
  const int layer_bits = (bytes[1] >> 1) & 3;
  const int bitrate_index = bytes[2] >> 4;
  const int rate_index = (bytes[2] >> 2) & 3;
  if (version_bits == 1 || layer_bits == 0 || bitrate_index == 15 || rate_index == 3) return std::nullopt;

  Mp3FrameHeader h{};
  h.version = version_bits == 3 ? MpegVersion::mpeg1 : version_bits == 2 ? MpegVersion::mpeg2 : MpegVersion::mpeg25;
  h.layer = 4 - layer_bits;
  h.rate_index = rate_index;
  // Each later version halves the rates: 44100 becomes 22050, then 11025.
  const int shift = h.version == MpegVersion::mpeg1 ? 0 : h.version == MpegVersion::mpeg2 ? 1 : 2;
  h.sample_rate = mpeg1_rates[rate_index] >> shift;
  const int kbps = h.version == MpegVersion::mpeg1 ? mpeg1_kbps[h.layer - 1][bitrate_index]
                                                   : mpeg2_kbps[h.layer == 1 ? 0 : 1][bitrate_index];
  h.bitrate = kbps * 1000;
  h.padded = (bytes[2] & 0x02) != 0;
  h.mono = (bytes[3] >> 6) == 3;
  return h;
}

}  // namespace cadenza::engine
