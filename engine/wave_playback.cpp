// The WAV stream module's cells and its playback state: which stream is current, where it
// stands, the volume and the device format.

#include <atomic>

#include "engine/byte_stream.h"
#include "engine/wave_resamplers.h"
#include "engine/wave_stream.h"

namespace cadenza::engine {

using bindings::SD_SDL_AUDIOSPEC;
using interop::pointer_from;
using runtime::ProcessOnce;

IntegerCell P_WAVESTREAM_STATIC::wave_volume() {
  static ProcessOnce<IntegerCell> once;
  return interop::integer_cell(once, 128);
}

Cell<SD_SDL_AUDIOSPEC> P_WAVESTREAM_STATIC::wave_output_spec() {
  static ProcessOnce<Cell<SD_SDL_AUDIOSPEC>> once;
  return interop::reference_cell<SD_SDL_AUDIOSPEC>(once, [] {
    auto spec = runtime::make_ref<SD_SDL_AUDIOSPEC>();
    spec->c_pointer();  // its own zeroed block: format 0, output not started
    return spec;
  });
}

Cell<WavStreamPtr> P_WAVESTREAM_STATIC::current_wave_stream() {
  static ProcessOnce<Cell<WavStreamPtr>> once;
  return interop::reference_cell<WavStreamPtr>(once, [] { return pointer_from<WavStreamPtr>(nullptr); });
}

namespace {

std::atomic<uint32_t> starts_of_wave_streams{0};

}  // namespace

uint32_t wave_stream_starts() { return starts_of_wave_streams.load(std::memory_order_acquire); }

void P_WAVESTREAM_STATIC::begin_wave_stream(const Ref<WavStreamPtr>& stream) {
  auto wave = runtime::non_null(stream)->item();
  stream_seek(wave->rw(), wave->start(), seek_from_start);
  starts_of_wave_streams.fetch_add(1, std::memory_order_release);
  if (WaveResampling* resampling = wave_resamplers().find(stream->c_pointer())) resampling->output->restart();
  current_wave_stream()->put(stream);
}

void P_WAVESTREAM_STATIC::end_wave_stream() { current_wave_stream()->put(pointer_from<WavStreamPtr>(nullptr)); }

bool P_WAVESTREAM_STATIC::wave_stream_active() {
  auto current = current_wave_stream()->item();
  if (current->is_null()) return false;
  // A resampled stream is active until the resampler's delay has come out too.
  if (WaveResampling* resampling = wave_resamplers().find(current->c_pointer())) {
    return !resampling->output->drained();
  }
  auto wave = current->item();
  return stream_tell(wave->rw()) < wave->stop();
}

// Stored as given, so the caller keeps it within 0..128; fills read the cell when they mix, so a
// change applies from the next mix.
void P_WAVESTREAM_STATIC::set_wave_volume(int32_t volume) { wave_volume()->put(volume); }

int32_t P_WAVESTREAM_STATIC::prepare_wave_output(const Ref<SpecPtr>& spec) {
  // open_wave_stream plans a conversion against the format held at that moment, so streams already
  // open keep their earlier plan.
  wave_output_spec()->put(runtime::non_null(spec)->item()->duplicate());
  return 0;
}

}  // namespace cadenza::engine
