// The WAVE header: "RIFF" <length> "WAVE", then chunks of identifier, little-endian body
// length and body. Any "fact" and "LIST" chunks come first, then "fmt ", then anything up
// to "data", whose body is the sample data. A body of odd length is followed by a pad
// byte, which some writers leave out: see step_over_pad_byte.
//
// The file decides every number read here. Header fields come from checked reads, so a
// truncated file ends the parse with a text instead of a value that a read at the end of
// the stream never delivered; the stream's length bounds every skip, so that the scan ends
// at the end of the stream and the sample data ends no later than the file does.

#include "engine/byte_stream.h"
#include "engine/chunk_ids.h"
#include "engine/header_fields.h"
#include "engine/sample_formats.h"
#include "engine/wave_stream.h"

namespace cadenza::engine {

using bindings::PD_CHUNK;
using bindings::PD_WAVEFMT;
using interop::pointer_from;

namespace {

constexpr int32_t chunk_header_size = 8;
constexpr int32_t format_body_size = 16;  // the fields of PD_WAVEFMT
constexpr uint32_t largest_chunk = 0x7FFFFFFF;

// How much four bytes of the file look like a chunk identifier: 2 for an identifier that WAVE
// writers use, 1 for four printable characters that do not start with a space, 0 otherwise.
int chunk_id_likeness(uint32_t id) {
  static constexpr uint32_t known[] = {chunk_id("fmt "), chunk_id("data"), chunk_id("fact"), chunk_id("LIST"),
                                       chunk_id("JUNK"), chunk_id("PAD "), chunk_id("bext"), chunk_id("cue "),
                                       chunk_id("smpl"), chunk_id("inst"), chunk_id("id3 "), chunk_id("PEAK"),
                                       chunk_id("iXML"), chunk_id("DISP"), chunk_id("acid")};
  for (uint32_t name : known)
    if (id == name) return 2;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t c = id >> shift & 0xFF;
    if (c < 0x20 || c > 0x7E || (shift == 0 && c == ' ')) return 0;
  }
  return 1;
}

// Leaves the stream at the next chunk after a body of `size` bytes. RIFF follows a body of
// odd length with a pad byte, which is stepped over, unless the writer left it out: then the
// bytes right after the body look more like a chunk identifier than those after the pad
// byte, and the next chunk is read there. With fewer than 5 bytes left no chunk header fits
// either way, and the position stays.
void step_over_pad_byte(const Ref<RwopsPtr>& src, uint32_t size) {
  if (size % 2 == 0) return;
  const int32_t here = stream_tell(src);
  HeaderFields next(5);
  const bool peeked = next.read_from(src);
  // Back to the end of the body whatever the read took: a file read can stop part-way.
  stream_seek(src, here, seek_from_start);
  if (!peeked) return;
  const bool pad_left_out = chunk_id_likeness(next.le32(0)) > chunk_id_likeness(next.le32(1));
  if (!pad_left_out) stream_seek(src, 1, seek_from_current);
}

// Frees the body that a chunk record holds when the parse ends, however it ends.
class ChunkBody {
 public:
  ChunkBody(bindings::S_STDLIB_STATIC& stdlib, Ref<PD_CHUNK> chunk) : stdlib_(stdlib), chunk_(std::move(chunk)) {}
  ChunkBody(const ChunkBody&) = delete;
  ChunkBody& operator=(const ChunkBody&) = delete;
  ~ChunkBody() { drop(); }

  void drop() {
    auto body = chunk_->chunk_data();
    if (body->is_null()) return;
    stdlib_.free(body);
    chunk_->set_chunk_data(pointer_from<interop::NX_VOID_POINTER>(nullptr));
  }

 private:
  bindings::S_STDLIB_STATIC& stdlib_;
  Ref<PD_CHUNK> chunk_;
};

}  // namespace

int32_t P_WAVESTREAM_STATIC::read_riff_chunk(const Ref<RwopsPtr>& src, const Ref<RiffChunkPtr>& chunk,
                                             int32_t read_data) {
  auto header = runtime::non_null(chunk)->item();
  HeaderFields fields(chunk_header_size);
  if (!fields.read_from(src)) {
    set_error_text("Couldn't read chunk");
    return -1;
  }
  header->set_chunk_id(fields.le32(0));
  header->set_chunk_size(fields.le32(4));
  const int32_t left = stream_bytes_left(src);
  if (header->chunk_size() > largest_chunk) {
    set_error_text("Bad WAVE file (chunk length too large)");
    return -1;
  }
  const int32_t size = static_cast<int32_t>(header->chunk_size());

  if (read_data != 0) {
    // A body longer than the rest of the stream cannot be read whole: refused before a
    // block of the claimed size is asked for.
    if (size > left) {
      set_error_text("Couldn't read chunk");
      return -1;
    }
    auto body = malloc(size);
    header->set_chunk_data(body);
    if (body->is_null()) {
      set_error_text("Out of memory");
      return -1;
    }
    if (stream_read(src, body, size, 1) != 1) {
      set_error_text("Couldn't read chunk");
      free(body);
      header->set_chunk_data(pointer_from<interop::NX_VOID_POINTER>(nullptr));
      return -1;
    }
    return size;
  }
  // The skip stops at the end of the stream, so that a length past the end never turns
  // into a seek outside the stream.
  stream_seek(src, std::min(size, left), seek_from_current);
  return size;
}

Ref<RwopsPtr> P_WAVESTREAM_STATIC::parse_wave_header(const Ref<RwopsPtr>& src, const Ref<SpecPtr>& spec,
                                                     const Ref<NX_INTEGER_32_POINTER>& start,
                                                     const Ref<NX_INTEGER_32_POINTER>& stop) {
  const auto failed = pointer_from<RwopsPtr>(nullptr);
  auto chunks = interop::array_of_size<interop::NX_CLASS_ARRAY<PD_CHUNK>>(1);
  auto chunk = chunks->item();
  ChunkBody body(*this, chunk);

  // "RIFF", its length (not used), "WAVE".
  HeaderFields riff(12);
  if (!riff.read_from(src) || riff.le32(0) != chunk_id("RIFF") || riff.le32(8) != chunk_id("WAVE")) {
    set_error_text("Unrecognized file type (not WAVE)");
    return failed;
  }

  do {
    body.drop();
    if (stream_bytes_left(src) < chunk_header_size) {
      set_error_text("Bad WAVE file (no fmt chunk)");
      return failed;
    }
    if (read_riff_chunk(src, chunks, 1) < 0) return failed;
    step_over_pad_byte(src, chunk->chunk_size());
  } while (chunk->chunk_id() == chunk_id("fact") || chunk->chunk_id() == chunk_id("LIST"));

  if (chunk->chunk_id() != chunk_id("fmt ")) {
    set_error_text("Complex WAVE files not supported");
    return failed;
  }
  if (chunk->chunk_size() < format_body_size) {
    set_error_text("Bad WAVE file (fmt chunk too short)");
    return failed;
  }
  auto format = pointer_from<interop::NX_CLASS_POINTER<PD_WAVEFMT>>(chunk->chunk_data()->c_pointer())->item();
  if (format->format_tag() != 1) {
    set_error_text("Unknown WAVE data format");
    return failed;
  }
  auto audio = runtime::non_null(spec)->item();
  memset(spec, 0, audio->size());
  audio->set_freq(static_cast<int32_t>(format->sample_rate()));
  switch (format->bits_per_sample()) {
    case 8: audio->set_format(AUDIO_U8); break;
    case 16: audio->set_format(AUDIO_S16LSB); break;
    default: set_error_text("Unknown PCM data format"); return failed;
  }
  audio->set_channels(format->channel_count() & 0xFF);
  audio->set_samples(4096);

  // The sample data: the body of the first "data" chunk, ending no further than the
  // stream (the skip of read_riff_chunk stops at its end).
  for (;;) {
    if (stream_bytes_left(src) < chunk_header_size) {
      set_error_text("Bad WAVE file (no data chunk)");
      return failed;
    }
    start->set_item(stream_tell(src) + chunk_header_size);
    if (read_riff_chunk(src, chunks, 0) < 0) return failed;
    if (chunk->chunk_id() == chunk_id("data")) break;
    step_over_pad_byte(src, chunk->chunk_size());
  }
  stop->set_item(stream_tell(src));
  return src;
}

}  // namespace cadenza::engine
