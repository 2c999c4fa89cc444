// Opening and releasing a WAV stream record.

#include "engine/byte_stream.h"
#include "engine/sample_formats.h"
#include "engine/wave_resamplers.h"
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
  memset(block, 0, PD_WAVSTREAM::c_size);
  auto stream = pointer_from<WavStreamPtr>(block->c_pointer());
  auto wave = stream->item();
  wave->set_freerw(static_cast<uint32_t>(free_source));

  // A throw-away record answers the field offsets by name.
  auto layout = runtime::make_ref<PD_WAVSTREAM>();
  layout->make();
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
  if (wave->rw()->is_null()) {
    free(block);
    return refuse();
  }
  // SDL converts alone where it reaches the device's rate exactly; elsewhere it converts only
  // the format and channels, at the file's rate, and the resampler makes the rate change.
  const bool resampled = !sdl_reaches_rate(from->freq(), output->freq());
  const ConversionTarget target = resampled ? ConversionTarget{AUDIO_S16SYS, output->channels(), from->freq()}
                                            : ConversionTarget{output->format(), output->channels(), output->freq()};
  int32_t checked = check_conversion(from, target);
  std::unique_ptr<ResampledOutput> resampler;
  if (checked == 0 && resampled) {
    resampler = ResampledOutput::create(from->freq(), output->freq(), output->channels(), output->format());
    if (!resampler) {
      set_error_text("Unsupported audio format (channels or sample rate)");
      checked = -1;
    }
  }
  if (checked != 0) {
    free(block);
    return refuse();
  }
  auto cvt = pointer_from<NX_CLASS_POINTER<SD_SDL_AUDIOCVT>>(block->plus(layout->field_offset("cvt"))->c_pointer());
  sdl_buildaudiocvt(cvt, from->format(), from->channels(), from->freq(), target.format, target.channels, target.rate);
  if (resampled) {
    // The conversion buffer of the largest pull, made here so that the fill never allocates.
    const int32_t frame = from->channels() * (bits_per_sample(from->format()) / 8);
    auto buffer = malloc(cvt->item()->len_mult() * ResampledOutput::max_pull_frames * frame);
    if (buffer->is_null()) {
      sdl_error(bindings::SC_SDL_ERRORCODE::sdl_enomem);
      free(block);
      return refuse();
    }
    cvt->item()->set_buf(buffer);
    wave_resamplers().add(block->c_pointer(), WaveResampling{std::move(resampler), frame});
  }
  return stream;
}

void P_WAVESTREAM_STATIC::release_wave_stream(const Ref<WavStreamPtr>& stream) {
  if (runtime::non_null(stream)->is_null()) return;
  auto wave = stream->item();
  auto buffer = wave->cvt()->buf();
  if (!buffer->is_null()) free(buffer);
  if (wave->freerw() != 0) stream_close(wave->rw());
  wave_resamplers().remove(stream->c_pointer());
  free(stream);
}

}  // namespace cadenza::engine
