#pragma once
// The four bytes that begin every MPEG audio frame, decoded: version, layer, bitrate, sample
// rate, padding and channel mode, and the frame's length in bytes worked out from them.

#include <cstdint>
#include <optional>

namespace cadenza::engine {

enum class MpegVersion : uint8_t { mpeg1, mpeg2, mpeg25 };

struct Mp3FrameHeader {
  MpegVersion version;
  int32_t layer;        // 1, 2 or 3
  int32_t bitrate;      // bits per second; 0 for a free-format frame
  int32_t sample_rate;  // Hz
  int32_t rate_index;   // the two rate bits, 0 to 2
  bool padded;
  bool mono;  // channel mode 3: one channel; the other three modes carry two

  bool free_format() const { return bitrate == 0; }
  // The bytes from this header to the next, header included; 0 for a free-format frame, whose
  // length the header does not give. Taken in 64 bits from table values, so it never wraps.
  int32_t frame_length() const;
  // Whether `other` decodes with the same decoder set-up: version, layer, rate and channels.
  bool same_stream(const Mp3FrameHeader& other) const;
};

// The header that the four bytes at `bytes` hold; nullopt when they hold none: no 11-bit sync,
// the reserved version (01), layer (00), bitrate index (15) or rate index (3).
std::optional<Mp3FrameHeader> parse_mp3_frame_header(const uint8_t bytes[4]);

}  // namespace cadenza::engine
