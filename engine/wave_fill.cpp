// Filling an audio buffer from the current WAV stream: read the next piece of sample data,
// convert it when the file's format is not the device's, and add it at the stream volume.
// SDL_MixAudio adds into the buffer; nothing here clears it.

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/byte_stream.h"
#include "engine/sample_formats.h"
#include "engine/wave_resamplers.h"
#include "engine/wave_stream.h"
#include "interop/kept_view.h"
#include "interop/nx_void_pointer.h"

namespace cadenza::engine {

using bindings::SD_SDL_AUDIOCVT;
using interop::pointer_from;

namespace {

// Where the current stream's byte stream stood after the last fill of this thread.
struct KeptPosition {
  const void* stream = nullptr;  // the stream record; null when not known
  uint32_t starts = 0;           // wave_stream_starts() then
  int32_t position = 0;
};

// The fills below set `moved` to the bytes their read moved the stream by, or to -1 when a
// short read left that unknown.
constexpr int32_t moved_unknown = -1;

// Through SDL's conversion: the source bytes that make len output bytes are read into the
// conversion buffer, which the record keeps across fills and renews only when the length
// needed changes.
int32_t fill_converted(P_WAVESTREAM_STATIC& module, const Ref<NX_POINTER>& buffer, int32_t len, const Ref<RwopsPtr>& rw,
                       const Ref<interop::NX_CLASS_POINTER<SD_SDL_AUDIOCVT>>& cvt_pointer, int32_t remaining,
                       int32_t& moved) {
  moved = 0;
  auto cvt = cvt_pointer->item();
  const double ratio = cvt->len_ratio();
  int32_t source = static_cast<int32_t>(len / ratio);
  if (cvt->len() != source) {
    auto old = cvt->buf();
    if (!old->is_null()) module.free(old);
    auto fresh = module.malloc(interop::wrapping_mul(cvt->len_mult(), source));
    cvt->set_buf(fresh);
    if (fresh->is_null()) return 0;
    cvt->set_len(source);
  }
  int32_t left = 0;
  if (source > remaining) {
    left = static_cast<int32_t>((source - remaining) * ratio);
    source = remaining;
  }
  source = stream_read(rw, cvt->buf(), 1, source);
  moved = source < 0 ? moved_unknown : source;
  if (bits_per_sample(cvt->src_format()) == 16 && (source & 1) != 0) source -= 1;  // whole 16-bit samples only
  cvt->set_len(source);
  module.sdl_convertaudio(cvt_pointer);
  module.sdl_mixaudio(buffer, cvt->buf(), cvt->len_cvt(), module.wave_volume()->item());
  return left;
}

// The direct fill's sample buffer, kept by the filling thread (SDL's audio thread) from one
// fill to the next and grown when a fill needs more, rather than allocated for each fill.
class KeptSamples {
 public:
  // A pointer object over len bytes, all zero.
  const Ref<NX_POINTER>& zeroed(int32_t len) {
    const std::size_t size = len < 1 ? 1 : static_cast<std::size_t>(len);
    if (size > capacity_) {
      bytes_ = std::make_unique<unsigned char[]>(size);
      capacity_ = size;
      pointer_ = pointer_from<interop::NX_VOID_POINTER>(bytes_.get(), static_cast<int32_t>(size));
    }
    std::memset(bytes_.get(), 0, size);
    return pointer_;
  }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t capacity_ = 0;
  Ref<NX_POINTER> pointer_;
};

// In the device's format: len bytes through the kept buffer, zeroed first, so that what a
// short read did not deliver is added as silence.
int32_t fill_direct(P_WAVESTREAM_STATIC& module, const Ref<NX_POINTER>& buffer, int32_t len, const Ref<RwopsPtr>& rw,
                    int32_t remaining, int32_t& moved) {
  int32_t left = 0;
  if (len > remaining) {
    left = len - remaining;
    len = remaining;
  }
  thread_local KeptSamples kept;
  const Ref<NX_POINTER>& samples = kept.zeroed(len);
  // One object of len bytes: a short read moves the stream by an amount it does not tell.
  moved = stream_read(rw, samples, len, 1) == 1 || len == 0 ? len : moved_unknown;
  module.sdl_mixaudio(buffer, samples, len, module.wave_volume()->item());
  return left;
}

// The input of a resampled stream: whole frames of sample data read into the record's
// conversion buffer and converted by SDL to 16-bit native samples in the device's channels,
// at the file's rate.
struct ResamplerInput {
  P_WAVESTREAM_STATIC& module;
  const Ref<RwopsPtr>& rw;
  const Ref<interop::NX_CLASS_POINTER<SD_SDL_AUDIOCVT>>& cvt_pointer;
  int32_t stop;
  int32_t frame_bytes;

  static int32_t pull(void* context, int16_t* into, int32_t max_frames) {
    auto& input = *static_cast<ResamplerInput*>(context);
    const int32_t remaining = interop::wrapping_sub(input.stop, stream_tell(input.rw));
    const int32_t frames = std::min(max_frames, std::max(remaining, 0) / input.frame_bytes);
    if (frames == 0) return 0;
    auto cvt = input.cvt_pointer->item();
    const int32_t got = stream_read(input.rw, cvt->buf(), input.frame_bytes, frames);
    if (got <= 0) return 0;
    cvt->set_len(got * input.frame_bytes);
    if (cvt->needed() != 0) input.module.sdl_convertaudio(input.cvt_pointer);
    const int32_t bytes = cvt->needed() != 0 ? cvt->len_cvt() : cvt->len();
    std::memcpy(into, cvt->buf()->c_pointer(), static_cast<std::size_t>(bytes));
    return got;
  }
};

// Through the resampler: as many device bytes as the stream still gives, up to len.
std::optional<int32_t> fill_resampled(P_WAVESTREAM_STATIC& module, const Ref<NX_POINTER>& buffer, int32_t len,
                                      const Ref<RwopsPtr>& rw, bindings::PD_WAVSTREAM& wave,
                                      WaveResampling& resampling) {
  ResampledOutput& resampler = *resampling.output;
  if (resampler.drained()) return std::nullopt;
  thread_local interop::KeptView<interop::NX_CLASS_POINTER<SD_SDL_AUDIOCVT>> kept_cvt;
  auto cvt = wave.cvt();
  ResamplerInput input{module, rw, kept_cvt.at(cvt->c_pointer()), wave.stop(), resampling.frame_bytes};
  const int32_t made = resampler.produce(len, &ResamplerInput::pull, &input);
  if (made > 0) module.sdl_mixaudio(buffer, resampler.output(), made, module.wave_volume()->item());
  return len - made;
}

}  // namespace

int32_t P_WAVESTREAM_STATIC::fill_from_wave_stream(const Ref<NX_POINTER>& buffer, int32_t len) {
  return fill_if_active(buffer, len).value_or(0);
}

std::optional<int32_t> P_WAVESTREAM_STATIC::fill_if_active(const Ref<NX_POINTER>& buffer, int32_t len) {
  auto current = current_wave_stream()->item();
  if (current->is_null()) return std::nullopt;
  // The views of the stream record, its byte stream and its conversion are kept by the
  // filling thread and moved to what the cell holds now, for each buffer.
  thread_local interop::KeptView<bindings::PD_WAVSTREAM> kept_wave;
  thread_local interop::KeptView<RwopsPtr> kept_rw;
  auto wave = kept_wave.at(current->c_pointer());
  auto rw = kept_rw.at(wave->rw_address());
  if (WaveResampling* resampling = wave_resamplers().find(current->c_pointer())) {
    return fill_resampled(*this, buffer, len, rw, *wave, *resampling);
  }
  // While a WAV plays, the engine owns its stream's position: only the fills' reads move it
  // between starts, so the filling thread keeps it instead of asking the stream each buffer.
  // A start seeks, and is seen by the count of starts.
  thread_local KeptPosition kept_position;
  const uint32_t starts = wave_stream_starts();
  const bool known = kept_position.stream == current->c_pointer() && kept_position.starts == starts;
  const int32_t position = known ? kept_position.position : stream_tell(rw);
  kept_position.stream = nullptr;
  const int32_t stop = wave->stop();
  if (position >= stop) return std::nullopt;
  const int32_t remaining = interop::wrapping_sub(stop, position);

  int32_t moved = moved_unknown;
  int32_t left;
  if (wave->cvt()->needed() != 0) {
    thread_local interop::KeptView<interop::NX_CLASS_POINTER<SD_SDL_AUDIOCVT>> kept_cvt;
    auto cvt = kept_cvt.at(wave->cvt()->c_pointer());
    left = fill_converted(*this, buffer, len, rw, cvt, remaining, moved);
  } else {
    left = fill_direct(*this, buffer, len, rw, remaining, moved);
  }
  // moved is at most remaining, so the sum stays at or before stop.
  if (moved != moved_unknown) kept_position = {current->c_pointer(), starts, position + moved};
  return left;
}

}  // namespace cadenza::engine
