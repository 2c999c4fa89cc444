#include "engine/mp3_frames.h"

#include <algorithm>
#include <optional>

#include "engine/mp3_frame_header.h"
#include "engine/mp3_tags.h"

namespace cadenza::engine {

namespace {

constexpr int32_t chain_headers = 3;
// A free-format stream is recognised by three headers at one distance (give or take the
// padding); the distance is at most one frame of 640 kbps at 8 kHz, and the search gives up
// after this many candidate headers, so that junk full of them cannot make it slow.
constexpr int32_t free_format_longest_frame = 144 * 640000 / 8000 + 4;
constexpr int32_t free_format_candidates = 64;

class Scanner {
 public:
  Scanner(const Mp3Reader& reader, int32_t length) : data_(reader, length) {}

  Mp3Scan scan() {
    const int64_t start = skip_id3v2_tags(data_);
    end_ = strip_end_tags(data_, start, data_.length());
    const std::optional<int64_t> first = find_chain(start, nullptr);
    if (!first) return std::string(free_format_chain(start) ? mp3_free_format_text : mp3_no_audio_text);
    const Mp3FrameHeader stream = *header_at(*first);
    if (stream.version == MpegVersion::mpeg25) return std::string(mp3_mpeg25_text);
    return layout_of(stream, frames_from(*first, stream));
  }

 private:
  // The end of the audio: before the end tags, and never past where the reader stopped.
  int64_t end() const { return std::min(end_, data_.length()); }

  // Whether the bytes up to `to` are there: the reader may stop before the length it was given.
  bool readable_to(int64_t to) {
    uint8_t last;
    return data_.read(to - 1, &last, 1);
  }

  std::optional<Mp3FrameHeader> header_at(int64_t at) {
    uint8_t bytes[4];
    if (at + 4 > end() || !data_.read(at, bytes, 4)) return std::nullopt;
    return parse_mp3_frame_header(bytes);
  }

  // A header of a frame whose length it gives, of `stream` when that is not null.
  std::optional<Mp3FrameHeader> frame_at(int64_t at, const Mp3FrameHeader* stream) {
    auto h = header_at(at);
    if (!h || h->free_format() || (stream && !h->same_stream(*stream))) return std::nullopt;
    return h;
  }

  // Whether a confirmed chain of frames (of `stream`, when given) starts at `at`.
  bool chain_at(int64_t at, const Mp3FrameHeader* stream) {
    const auto first = frame_at(at, stream);
    if (!first) return false;
    int64_t next = at + first->frame_length();
    for (int32_t found = 1; found < chain_headers; ++found) {
      if (next == end()) return true;
      const auto h = frame_at(next, &*first);
      if (!h) return false;
      next += h->frame_length();
    }
    return true;
  }

  std::optional<int64_t> find_chain(int64_t from, const Mp3FrameHeader* stream) {
    for (int64_t at = from; at + 4 <= end(); ++at) {
      uint8_t sync;
      if (!data_.read(at, &sync, 1)) break;
      if (sync == 0xFF && chain_at(at, stream)) return at;
    }
    return std::nullopt;
  }

  // Whether the data holds three free-format headers of one stream at one distance.
  bool free_format_chain(int64_t from) {
    int32_t candidates = 0;
    for (int64_t at = from; at + 4 <= end() && candidates < free_format_candidates; ++at) {
      const auto h = header_at(at);
      if (!h || !h->free_format()) continue;
      ++candidates;
      for (int64_t second = at + 4; second <= at + free_format_longest_frame && second + 4 <= end(); ++second) {
        const auto h2 = header_at(second);
        if (!h2 || !h2->free_format() || !h2->same_stream(*h)) continue;
        const int64_t slot = h->layer == 1 ? 4 : 1;
        for (int64_t third : {second + (second - at) - slot, second + (second - at), second + (second - at) + slot}) {
          const auto h3 = header_at(third);
          if (h3 && h3->free_format() && h3->same_stream(*h)) return true;
        }
        break;  // only the nearest second header: a frame ends at the next header
      }
    }
    return false;
  }

  // The whole frames of `stream` from the chain at `first` on.
  std::vector<Mp3Segment> frames_from(int64_t first, const Mp3FrameHeader& stream) {
    std::vector<Mp3Segment> frames;
    int64_t at = first;
    for (;;) {
      const int64_t length = frame_at(at, &stream)->frame_length();
      if (at + length > end() || !readable_to(at + length)) break;  // the last frame is cut short
      frames.push_back({static_cast<int32_t>(at), static_cast<int32_t>(length)});
      const int64_t next = at + length;
      if (next == end() || frame_at(next, &stream)) {
        at = next;
        continue;
      }
      // No frame of the stream follows. A header of another one leaves this frame intact;
      // junk may have begun inside it.
      const bool foreign_frame = header_at(next).has_value();
      const std::optional<int64_t> resync = find_chain(foreign_frame ? next + 1 : at + 1, &stream);
      if (!resync) break;  // junk or foreign frames to the end
      if (!foreign_frame) frames.pop_back();
      at = *resync;
    }
    return frames;
  }

  static Mp3Layout layout_of(const Mp3FrameHeader& stream, const std::vector<Mp3Segment>& frames) {
    Mp3Layout layout;
    layout.sample_rate = stream.sample_rate;
    layout.channels = stream.mono ? 1 : 2;
    layout.version = stream.version == MpegVersion::mpeg1 ? 1 : 2;
    layout.layer = stream.layer;
    layout.frame_count = static_cast<int32_t>(frames.size());
    for (const Mp3Segment& f : frames) {
      if (!layout.segments.empty() && layout.segments.back().offset + layout.segments.back().length == f.offset) {
        layout.segments.back().length += f.length;
      } else {
        layout.segments.push_back(f);
      }
    }
    return layout;
  }

  Mp3BlockCache data_;
  int64_t end_ = 0;
};

}  // namespace

int64_t Mp3Layout::bytes() const {
  int64_t total = 0;
  for (const Mp3Segment& s : segments) total += s.length;
  return total;
}

Mp3Scan scan_mp3_frames(const Mp3Reader& reader, int32_t length) {
  Mp3Scan result = Scanner(reader, length).scan();
  if (const auto* layout = std::get_if<Mp3Layout>(&result); layout && layout->frame_count == 0)
    return std::string(mp3_no_audio_text);
  return result;
}

}  // namespace cadenza::engine
