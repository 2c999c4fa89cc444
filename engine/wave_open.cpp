// Opening and releasing a WAV stream record.

#include "engine/byte_stream.h"
#include "engine/wave_stream.h"

namespace cadenza::engine {

using bindings::PD_WAVSTREAM;
using bindings::SD_SDL_AUDIOCVT;
using interop::NX_CLASS_POINTER;
using interop::pointer_from;

namespace {

// The pointer to a 32-bit field of the record at `block`, found by name.
Ref<NX_INTEGER_32_POINTER> field_pointer(const PD_WAVSTREAM& layout, const Ref<interop::NX_VOID_POINTER>& block,
                                         const char* name) {
  // The offset is in bytes from the start of the block, so the result aliases the field inside the
  // record.
  return pointer_from<NX_INTEGER_32_POINTER>(block->plus(layout.field_offset(name))->c_pointer());
}

}  // namespace

Ref<WavStreamPtr> P_WAVESTREAM_STATIC::open_wave_stream(const Ref<RwopsPtr>& rw, const Ref<NX_POINTER>& magic,
                                                         int32_t free_source) {
  auto spec = interop::array_of_size<SpecArray>(1);
  auto refuse = [&] {
    if (free_source != 0) stream_close(rw);
    return pointer_from<WavStreamPtr>(nullptr);
  };

  auto output = wave_output_spec()->item();
  if (output->format() == 0) {
    set_error_text("WAV music output not started");
    return refuse();
  }

  auto block = malloc(PD_WAVSTREAM::c_size);
  if (block->is_null()) {
    sdl_error(bindings::SC_SDL_ERRORCODE::sdl_enomem);
    return refuse();
  }
  // Later steps rely on the zero fill: rw stays null when magic matches neither format, and the
  // conversion buffer stays null until a converting fill allocates one.
  memset(block, 0, PD_WAVSTREAM::c_size);
  auto stream = pointer_from<WavStreamPtr>(block->c_pointer());
  auto wave = stream->item();
  wave->set_freerw(static_cast<uint32_t>(free_source));

  // A throw-away record answers the field offsets by name.
  auto layout = runtime::make_ref<PD_WAVSTREAM>();
  layout->make();
  // Both pointers lead into the record itself, so the parser writes the sample range straight to
  // where playback reads it.
  auto start = field_pointer(*layout, block, "start");
  auto stop = field_pointer(*layout, block, "stop");
  if (strcmp(magic, c_string_literal("RIFF")) == 0) {
    wave->set_rw(parse_wave_header(rw, spec, start, stop));
  } else if (strcmp(magic, c_string_literal("FORM")) == 0) {
    wave->set_rw(parse_aiff_header(rw, spec, start, stop));
  } else {
    set_error_text("Unknown WAVE format");
  }

  auto from = spec->item();
  // The order matters: spec holds a format only after a successful parse, and the check must pass
  // before SDL writes a plan into the record, where too many steps would run past the table.
  if (wave->rw()->is_null() || check_conversion(from) != 0) {
    free(block);
    return refuse();
  }
  auto cvt = pointer_from<NX_CLASS_POINTER<SD_SDL_AUDIOCVT>>(block->plus(layout->field_offset("cvt"))->c_pointer());
  // The trial build in check_conversion used the same arguments, so the result is not tested
  // again; the needed field set here later picks between converting and direct fills.
  sdl_buildaudiocvt(cvt, from->format(), from->channels(), from->freq(), output->format(), output->channels(),
                    output->freq());
  return stream;
}

void P_WAVESTREAM_STATIC::release_wave_stream(const Ref<WavStreamPtr>& stream) {
  if (runtime::non_null(stream)->is_null()) return;
  auto wave = stream->item();
  auto buffer = wave->cvt()->buf();
  if (!buffer->is_null()) free(buffer);
  // rw is read from the record, so it is closed before the record is freed. current_wave_stream is
  // not cleared here, so a current stream must be ended first.
  if (wave->freerw() != 0) stream_close(wave->rw());
  free(stream);
}

}  // namespace cadenza::engine
