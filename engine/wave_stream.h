#pragma once
// P_WAVESTREAM_STATIC: WAV and AIFF music played straight from a byte stream. Opening
// parses the header into the sample format and the byte range of the samples and prepares
// SDL's conversion to the device format; each audio callback then reads, converts and
// mixes the next piece at the stream volume.

#include <optional>

#include "bindings/natives/natives.h"
#include "engine/engine_types.h"
#include "interop/nx_static.h"

namespace cadenza::engine {

using interop::NX_INTEGER_32_POINTER;
using interop::NX_POINTER;
using interop::NX_STATIC;

using RiffChunkPtr = interop::NX_CLASS_POINTER<bindings::PD_CHUNK>;

// How many times a WAV stream has been started (sought to its samples) in the process: a
// fill that kept where the current stream stood knows by it that a start moved the stream.
uint32_t wave_stream_starts();

class P_WAVESTREAM_STATIC : public virtual bindings::S_STDLIB_STATIC,
                            public virtual bindings::S_STRING_STATIC,
                            public virtual bindings::S_SDL_SDL_ERROR_STATIC,
                            public virtual bindings::S_SDL_SDL_AUDIO_STATIC,
                            public virtual bindings::S_SDL_SDL_RWOPS_STATIC {
 public:
  // Cells.
  // Volume given to SDL_MixAudio for stream data (0..128); 128 at first.
  IntegerCell wave_volume();
  // The device's obtained format; format 0 means music output has not been started.
  Cell<bindings::SD_SDL_AUDIOSPEC> wave_output_spec();
  // The stream being played; null address when none.
  Cell<WavStreamPtr> current_wave_stream();

  // Opening and release.
  // A new stream record over rw, whose first four bytes `magic` holds as a C string; rw
  // must stand at the first magic byte. Null address on failure, with SDL's error text
  // set and rw closed when free_source is not 0.
  Ref<WavStreamPtr> open_wave_stream(const Ref<RwopsPtr>& rw, const Ref<NX_POINTER>& magic, int32_t free_source);
  // Header parsers: fill the audio spec and the start and stop offsets of the samples;
  // src on success, a null stream pointer on failure.
  Ref<RwopsPtr> parse_wave_header(const Ref<RwopsPtr>& src, const Ref<SpecPtr>& spec,
                                  const Ref<NX_INTEGER_32_POINTER>& start, const Ref<NX_INTEGER_32_POINTER>& stop);
  Ref<RwopsPtr> parse_aiff_header(const Ref<RwopsPtr>& src, const Ref<SpecPtr>& spec,
                                  const Ref<NX_INTEGER_32_POINTER>& start, const Ref<NX_INTEGER_32_POINTER>& stop);
  // Reads a RIFF chunk header into `chunk` (a PD_CHUNK) and its body into a malloc block
  // when read_data is not 0, else skips the body. The body length, or -1.
  int32_t read_riff_chunk(const Ref<RwopsPtr>& src, const Ref<RiffChunkPtr>& chunk, int32_t read_data);
  // The 80-bit extended sample rate of an AIFF COMM chunk as an integer.
  int32_t aiff_rate_to_integer(const Ref<NX_POINTER>& bytes);
  // Frees the record and its conversion buffer; closes rw when the record owns it.
  void release_wave_stream(const Ref<WavStreamPtr>& stream);

  // Playback.
  // Rewinds the stream to its samples and makes it current.
  void begin_wave_stream(const Ref<WavStreamPtr>& stream);
  // No current stream; the stream itself is left as it is.
  void end_wave_stream();
  // A current stream whose position is before its stop.
  bool wave_stream_active();
  // Adds up to len bytes of the current stream into buffer; the bytes of the request that
  // the remaining samples did not cover.
  int32_t fill_from_wave_stream(const Ref<NX_POINTER>& buffer, int32_t len);
  // The same fill for a caller that also needs to know whether the stream was active: the
  // one position query of the fill answers both. Empty when the stream was not active
  // (nothing was added), else the bytes left as above.
  std::optional<int32_t> fill_if_active(const Ref<NX_POINTER>& buffer, int32_t len);
  void set_wave_volume(int32_t volume);
  // Keeps a copy of the device's obtained format; 0.
  int32_t prepare_wave_output(const Ref<SpecPtr>& spec);

 protected:
  // What SDL's conversion of a stream makes: the device's format, or, for a stream at a rate
  // that SDL cannot reach, 16-bit native samples in the device's channels at the stream's
  // own rate, which the resampler then takes.
  struct ConversionTarget {
    uint16_t format;
    uint8_t channels;
    int32_t rate;
  };
  // The refusal of a conversion that SDL_BuildAudioCVT cannot build safely: 0 when the
  // local spec `from` could be converted to wave_output_spec by SDL alone and can be
  // converted to `target`, else -1 with a text set.
  int32_t check_conversion(const Ref<bindings::SD_SDL_AUDIOSPEC>& from, const ConversionTarget& target);
};

}  // namespace cadenza::engine
