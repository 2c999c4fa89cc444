// Music loading: a file or an open byte stream becomes a music record with a WAV/AIFF
// stream or an smpeg decoder; releasing a music ends it and frees the record.
//
// Ownership of the byte stream: with free_source 1 a failed load closes the stream exactly
// once. The WAV stream loader closes it on its own failures; every other failure closes it
// here. smpeg is given only a window over the stream, so an MP3 music closes its stream when
// it is released. load_music_file therefore never frees the stream itself.

#include "engine/audio_lock.h"
#include "engine/byte_stream.h"
#include "engine/mixer.h"
#include "engine/mp3_entry_table.h"
#include "engine/mp3_sources.h"
#include "engine/music.h"
#include "engine/wave_stream.h"

namespace cadenza::engine {

using bindings::PC_CAD_FADING;
using bindings::PC_CAD_MUSICTYPE;
using bindings::PD_CAD_MUSIC;
using bindings::SD_SMPEG_INFO;
using interop::NX_CLASS_ARRAY;
using interop::NX_NATURAL_8_ARRAY;
using interop::NX_POINTER;
using interop::NX_VOID_POINTER;
using interop::pointer_from;
using runtime::Ref;
using runtime::Tuple;

void P_MUSIC_STATIC::set_error_with_name(const char* format, const Ref<NX_POINTER>& name) {
  sdl_seterror(Tuple::of(Ref<NX_POINTER>(c_string_literal(format)), name));
}

Ref<MusicPtr> P_MUSIC_STATIC::load_music_file(const Ref<NX_POINTER>& file) {
  runtime::non_null(file);
  auto stream = sdl_rwfromfile(file, c_string_literal("rb"));
  if (stream->is_null()) {
    set_error_with_name("Couldn't open '%s'", file);
    return pointer_from<MusicPtr>(nullptr);
  }
  int32_t type = type_by_extension(file);
  if (type == -1) type = detect_music_format(stream);
  set_error_text("");
  auto music = load_music_stream(stream, type, 1);
  // The stream is closed by the failed load itself; only the text is left to say.
  if (music->is_null() && error_text().empty()) set_error_with_name("Couldn't open '%s'", file);
  return music;
}

Ref<MusicPtr> P_MUSIC_STATIC::load_music_stream(const Ref<RwopsPtr>& stream, int32_t type, int32_t free_source) {
  runtime::non_null(stream);
  if (stream->is_null()) {
    set_error_text("RWops pointer is NULL");
    return pointer_from<MusicPtr>(nullptr);
  }
  // Whether the failure has already closed the stream (the WAV loader, or smpeg's decoder).
  bool stream_released = false;
  auto fail = [&]() {
    if (free_source != 0 && !stream_released) stream_close(stream);
    return pointer_from<MusicPtr>(nullptr);
  };

  if (type == PC_CAD_MUSICTYPE::cad_mus_none) {
    type = detect_music_format(stream);
    if (type == PC_CAD_MUSICTYPE::cad_mus_none) return fail();
  }
  auto block = malloc(PD_CAD_MUSIC::c_size);
  if (block->is_null()) {
    set_error_text("Out of memory");
    return fail();
  }
  auto music = pointer_from<MusicPtr>(block->c_pointer());
  auto record = music->item();
  record->set_load_error(0);
  // Fade fields are written by every start; cleared here so that a record is never read
  // uninitialised, also by a release before any start.
  record->set_fade_state(PC_CAD_FADING::cad_no_fading);
  record->set_fade_steps_done(0);
  record->set_fade_steps_total(0);

  if (type == PC_CAD_MUSICTYPE::cad_mus_wav) {
    auto magic = interop::array_of_size<NX_NATURAL_8_ARRAY>(5);
    const int32_t start = stream_seek(stream, 0, seek_from_current);
    if (stream_read(stream, magic, 1, 4) != 4) {
      set_error_text("Couldn't read from RWops");
      record->set_load_error(1);
    } else {
      stream_seek(stream, start, seek_from_start);
      magic->set_i_th(0, 4);
      record->set_music_type(PC_CAD_MUSICTYPE::cad_mus_wav);
      auto wave = P_WAVESTREAM_STATIC().open_wave_stream(stream, magic, free_source);
      record->data()->set_wave_stream(wave);
      if (wave->is_null()) {
        record->set_load_error(1);
        stream_released = true;  // the WAV loader closes its source on failure
      }
    }
  } else if (type == PC_CAD_MUSICTYPE::cad_mus_mp3) {
    // smpeg reads a window over the stream and never closes the stream itself.
    if (open_mp3_decoder(record, stream, free_source) == 0) record->set_load_error(1);
  } else {
    set_error_text("Unrecognized music format");
    record->set_load_error(1);
  }

  if (record->load_error() == 1) {
    free(block);
    return fail();
  }
  return music;
}

void P_MUSIC_STATIC::release_music(const Ref<MusicPtr>& music) {
  if (runtime::non_null(music)->is_null()) return;
  auto record = music->item();
  {
    AudioLock lock(*this);
    if (current_music()->item()->c_pointer() == music->c_pointer()) {
      wait_for_fade_out();
      if (current_music()->item()->c_pointer() == music->c_pointer()) stop_playback();
    }
  }

  const int32_t type = record->music_type();
  if (type == PC_CAD_MUSICTYPE::cad_mus_wav) {
    P_WAVESTREAM_STATIC().release_wave_stream(record->data()->wave_stream());
  } else if (type == PC_CAD_MUSICTYPE::cad_mus_mp3) {
    close_mp3_source(music);
  }
  free(music);
}

}  // namespace cadenza::engine
