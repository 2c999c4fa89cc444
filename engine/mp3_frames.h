#pragma once
// The front door of MP3 decoding: a scan of an MP3's bytes that finds the frames smpeg can
// decode safely, or a refusal. smpeg 0.4 reads past the end of truncated data, crashes on junk
// between or after frames and on frames whose channel mode differs from the first one, and
// does not decode MPEG-2.5 while reporting success; so it is given only the whole frames of
// one stream found here (through open_mp3_window), never the file itself.
//
// The scan: ID3v2 tags at the start are passed over and ID3v1/APEv2 tags cut off the end. The
// first frame is the first header that starts a confirmed chain: it and the next two headers
// each stand where the one before says its frame ends, with the same version, layer, rate and
// channel count, or its frames end exactly at the data's end. From there each frame is taken
// while it is whole. Where no frame of the stream follows one, the scan resyncs at the next
// confirmed chain; the frame before junk is left out too (the junk may have begun inside it),
// unless the junk runs to the end. Frames of another version, layer, rate or channel count
// are dropped.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/mp3_block_cache.h"

namespace cadenza::engine {

// The refusals' texts.
inline constexpr const char* mp3_no_audio_text = "MPEG file does not have any audio stream.";
inline constexpr const char* mp3_mpeg25_text = "MPEG-2.5 audio (8 to 12 kHz) is not supported";
inline constexpr const char* mp3_free_format_text = "Free-format MPEG audio is not supported";

// Bytes [offset, offset + length) of the data.
struct Mp3Segment {
  int32_t offset;
  int32_t length;
};

struct Mp3Layout {
  // Whole frames in file order; frames that follow each other directly share one segment.
  std::vector<Mp3Segment> segments;
  int32_t sample_rate = 0;  // Hz
  int32_t channels = 0;     // 1 or 2
  int32_t version = 0;      // 1 for MPEG-1, 2 for MPEG-2
  int32_t layer = 0;        // 1 to 3
  int32_t frame_count = 0;

  // The bytes of all segments: the length of the stream smpeg is given.
  int64_t bytes() const;
};

// A layout, or the text of a refusal (one of the texts above).
using Mp3Scan = std::variant<Mp3Layout, std::string>;

// Scans `length` bytes served by `reader`, which is called about once per 32 KB of the data.
Mp3Scan scan_mp3_frames(const Mp3Reader& reader, int32_t length);

}  // namespace cadenza::engine
