// Music type detection: by the file name's extension, or by the first twelve bytes of the
// stream.

#include "engine/byte_stream.h"
#include "engine/music.h"

namespace cadenza::engine {

using bindings::PC_CAD_MUSICTYPE;
using interop::NX_INTEGER_8_POINTER;
using interop::NX_NATURAL_8_ARRAY;
using interop::NX_POINTER;
using runtime::Ref;

// Finds a music's type in two independent ways. type_by_extension compares the text after the last
// dot with a table through equal_ignoring_case, while detect_music_format compares the stream's
// leading bytes with known marks and asks has_mp3_signature last. An unknown name gives -1,
// unknown bytes give cad_mus_other, and a failed read gives cad_mus_none.
int32_t P_MUSIC_STATIC::equal_ignoring_case(const Ref<NX_POINTER>& a, const Ref<NX_POINTER>& b) {
  const auto* x = static_cast<const unsigned char*>(runtime::non_null(a)->c_pointer());
  const auto* y = static_cast<const unsigned char*>(runtime::non_null(b)->c_pointer());
  int32_t i = 0;
  while (x[i] != 0 && y[i] != 0 && toupper(x[i]) == toupper(y[i])) ++i;
  // Both texts must have ended: "MID" against "MIDI" stops at index 3 with one text unfinished, so
  // it gives 0.
  return x[i] == 0 && y[i] == 0 ? 1 : 0;
}

int32_t P_MUSIC_STATIC::has_mp3_signature(const Ref<NX_POINTER>& tag) {
  if (strncmp(tag, c_string_literal("ID3"), 3) == 0) return 1;
  // For example FF FB 90 passes: layer bits 2, bitrate index 9, rate index 0. An MPEG-2.5 header
  // has a second byte of the form Ex and fails the sync test.
  const auto* b = static_cast<const unsigned char*>(tag->c_pointer());
  // Frame sync, a layer other than the reserved one, a bitrate index other than 0 and 15,
  // and a sample-rate index other than 3.
  const bool frame = b[0] == 0xFF && (b[1] & 0xF0) == 0xF0 && (b[2] & 0xF0) != 0 && (b[2] & 0xF0) != 0xF0 &&
                     (b[2] & 0x0C) != 0x0C && (b[1] & 0x06) != 0;
  return frame ? 1 : 0;
}

int32_t P_MUSIC_STATIC::detect_music_format(const Ref<RwopsPtr>& stream) {
  auto magic = interop::array_of_size<NX_NATURAL_8_ARRAY>(5);
  auto more = interop::array_of_size<NX_NATURAL_8_ARRAY>(9);
  // The stream need not stand at 0: its position is kept, so that after the twelve bytes are read
  // it is put back where the caller had it.
  const int32_t start = stream_seek(stream, 0, seek_from_current);
  if (stream_read(stream, magic, 1, 4) != 4 || stream_read(stream, more, 1, 8) != 8) {
    set_error_text("Couldn't read from RWops");
    return PC_CAD_MUSICTYPE::cad_mus_none;
  }
  stream_seek(stream, start, seek_from_start);
  // The arrays have one byte more than is read, for the zero that strcmp needs.
  magic->set_i_th(0, 4);
  more->set_i_th(0, 8);

  auto is = [this](const Ref<NX_POINTER>& bytes, const char* text) {
    return strcmp(bytes, c_string_literal(text)) == 0;
  };
  // The second read starts at byte 4, so plus(4) is byte 8, past the RIFF size field.
  if (is(magic, "RIFF") && is(more->plus(4), "WAVE")) return PC_CAD_MUSICTYPE::cad_mus_wav;
  if (is(magic, "FORM")) return PC_CAD_MUSICTYPE::cad_mus_wav;
  if (is(magic, "OggS")) return PC_CAD_MUSICTYPE::cad_mus_ogg;
  if (is(magic, "fLaC")) return PC_CAD_MUSICTYPE::cad_mus_flac;
  if (is(magic, "MThd")) return PC_CAD_MUSICTYPE::cad_mus_midi;
  if (has_mp3_signature(magic) == 1) return PC_CAD_MUSICTYPE::cad_mus_mp3;
  return PC_CAD_MUSICTYPE::cad_mus_other;
}

int32_t P_MUSIC_STATIC::type_by_extension(const Ref<NX_POINTER>& file) {
  // The whole path is searched: "a.b/song" yields "b/song", which matches no entry and gives -1.
  auto dot = strrchr(file, '.');
  if (dot->is_null()) return -1;
  auto extension = dot->plus(1);
  struct Name {
    const char* text;
    int32_t type;
  };
  static constexpr Name names[] = {
      {"WAV", PC_CAD_MUSICTYPE::cad_mus_wav},   {"MID", PC_CAD_MUSICTYPE::cad_mus_midi},
      {"MIDI", PC_CAD_MUSICTYPE::cad_mus_midi}, {"KAR", PC_CAD_MUSICTYPE::cad_mus_midi},
      {"OGG", PC_CAD_MUSICTYPE::cad_mus_ogg},   {"FLAC", PC_CAD_MUSICTYPE::cad_mus_flac},
      {"MPG", PC_CAD_MUSICTYPE::cad_mus_mp3},   {"MPEG", PC_CAD_MUSICTYPE::cad_mus_mp3},
      {"MP3", PC_CAD_MUSICTYPE::cad_mus_mp3},   {"MAD", PC_CAD_MUSICTYPE::cad_mus_mp3},
  };
  for (const Name& name : names) {
    if (equal_ignoring_case(extension, c_string_literal(name.text)) == 1) return name.type;
  }
  return -1;
}

}  // namespace cadenza::engine
