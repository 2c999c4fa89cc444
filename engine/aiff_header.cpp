// The AIFF header: "FORM" <length> "AIFF", then chunks in any order, each an identifier,
// a big-endian body length and the body. "COMM" gives the channels, the frame count, the
// sample size and the rate (an 80-bit extended real); "SSND" gives the offset of the sample
// data. Other chunks are skipped.
//
// As in the WAVE parser, header fields come from checked reads and the stream's length
// bounds the rest: the scan stops at the end of the stream, a chunk whose fields lie past
// it is not taken, and the sample data begins and ends no later than the file does.

#include <algorithm>
#include <cstring>

#include "engine/byte_stream.h"
#include "engine/chunk_ids.h"
#include "engine/header_fields.h"
#include "engine/sample_formats.h"
#include "engine/wave_stream.h"

namespace cadenza::engine {

using interop::pointer_from;

namespace {

constexpr int32_t chunk_header_size = 8;
constexpr int32_t ssnd_fields_size = 8;   // data offset, block size
constexpr int32_t comm_fields_size = 18;  // channels, frames, sample size, 10 rate bytes
constexpr int32_t rate_size = 10;

}  // namespace

int32_t P_WAVESTREAM_STATIC::aiff_rate_to_integer(const Ref<NX_POINTER>& bytes) {
  unsigned char b[rate_size];
  std::memcpy(b, runtime::non_null(bytes)->c_pointer(), sizeof b);
  if (b[0] & 0x80) return 0;  // negative
  if (b[0] <= 0x3F) return 1;
  if (b[0] > 0x40) return 0x4000000;
  if (b[1] > 0x1C) return 800000000;
  // The top 31 bits of the mantissa, shifted so that the binary exponent 0x4000 + b1
  // leaves the integer part.
  const uint32_t mantissa = static_cast<uint32_t>(b[2]) << 23 | static_cast<uint32_t>(b[3]) << 15 |
                            static_cast<uint32_t>(b[4]) << 7 | static_cast<uint32_t>(b[5]) >> 1;
  return static_cast<int32_t>(mantissa >> (29 - b[1]));
}

Ref<RwopsPtr> P_WAVESTREAM_STATIC::parse_aiff_header(const Ref<RwopsPtr>& src, const Ref<SpecPtr>& spec,
                                                     const Ref<NX_INTEGER_32_POINTER>& start,
                                                     const Ref<NX_INTEGER_32_POINTER>& stop) {
  const auto failed = pointer_from<RwopsPtr>(nullptr);
  const int64_t end = stream_length(src);

  // "FORM", its length (not used), "AIFF".
  HeaderFields header(12);
  if (!header.read_from(src) || header.le32(0) != chunk_id("FORM") || header.le32(8) != chunk_id("AIFF")) {
    set_error_text("Unrecognized file type (not AIFF)");
    return failed;
  }

  bool found_ssnd = false;
  bool found_comm = false;
  uint16_t channels = 0;
  uint32_t frames = 0;
  uint16_t sample_size = 0;
  int32_t rate = 0;
  int64_t data_start = 0;
  HeaderFields chunk(chunk_header_size);
  HeaderFields ssnd(ssnd_fields_size);
  HeaderFields comm(comm_fields_size);
  while (chunk.read_from(src)) {
    const uint32_t id = chunk.le32(0);
    const uint32_t length = chunk.be32(4);
    const int64_t next = int64_t{stream_tell(src)} + length;
    if (length == 0) break;
    if (id == chunk_id("SSND")) {
      if (!ssnd.read_from(src)) break;
      // The data offset, then the block size (not used).
      data_start = std::min(int64_t{stream_tell(src)} + ssnd.be32(0), end);
      found_ssnd = true;
    } else if (id == chunk_id("COMM")) {
      if (!comm.read_from(src)) break;
      channels = comm.be16(0);
      frames = comm.be32(2);
      sample_size = comm.be16(6);
      rate = aiff_rate_to_integer(comm.bytes_at(8));
      found_comm = true;
    }
    if (found_ssnd && found_comm) break;
    // A chunk that runs past the end of the stream is the last one.
    if (next > end || stream_seek(src, static_cast<int32_t>(next), seek_from_start) == -1) break;
  }
  if (!found_ssnd) {
    set_error_text("Bad AIFF file (no SSND chunk)");
    return failed;
  }
  if (!found_comm) {
    set_error_text("Bad AIFF file (no COMM chunk)");
    return failed;
  }

  // The sample data ends where the frames say, or at the end of the stream if that comes
  // first; the product is taken in 64 bits so that no frame count wraps it.
  const int64_t data_bytes = int64_t{channels} * frames * (sample_size / 8);
  start->set_item(static_cast<int32_t>(data_start));
  stop->set_item(static_cast<int32_t>(std::min(data_start + data_bytes, end)));

  auto audio = runtime::non_null(spec)->item();
  memset(spec, 0, audio->size());
  audio->set_freq(rate);
  switch (sample_size) {
    case 8: audio->set_format(AUDIO_S8); break;
    case 16: audio->set_format(AUDIO_S16MSB); break;
    default: set_error_text("Unknown samplesize in data format"); return failed;
  }
  audio->set_channels(channels & 0xFF);
  audio->set_samples(4096);
  return src;
}

}  // namespace cadenza::engine
