// The music side of the output: prepared when the sound device opens (before SDL calls the
// audio callback) and released on its last close (while the device is still open).

#include <algorithm>

#include "engine/music.h"
#include "engine/wave_stream.h"

namespace cadenza::engine {

using interop::NX_POINTER;
using interop::pointer_from;
using runtime::Ref;

void P_MUSIC_STATIC::register_music_decoder(const Ref<NX_POINTER>& name) {
  runtime::non_null(name);
  auto names = music_decoder_names();
  auto count = music_decoder_count();
  auto grown = realloc(names->item(), (count->item() + 1) * 4);
  if (grown->is_null()) return;  // the name is dropped; the list stays as it was
  auto list = pointer_from<CStringList>(grown->c_pointer());
  list->set_i_th(name, count->item());
  names->put(list);
  count->put(count->item() + 1);
}

int32_t P_MUSIC_STATIC::prepare_music_output(const Ref<SpecPtr>& granted) {
  runtime::non_null(granted);
  if (P_WAVESTREAM_STATIC().prepare_wave_output(granted) == 0) register_music_decoder(c_string_literal("WAVE"));
  output_audio_spec()->item()->set_item(granted->item());
  register_music_decoder(c_string_literal("MP3"));
  current_music()->put(pointer_from<MusicPtr>(nullptr));
  change_music_volume(128);
  auto spec = granted->item();
  // 0 stands for "no device": a buffer shorter than a millisecond (under 45 frames at
  // 44.1 kHz) still counts as one, so that the open device can start music.
  const int64_t step = static_cast<int64_t>(spec->samples()) * 1000 / spec->freq();
  milliseconds_per_step()->put(static_cast<int32_t>(std::max<int64_t>(step, 1)));
  return 0;
}

void P_MUSIC_STATIC::release_music_output() {
  stop_music();
  free(music_decoder_names()->item());
  music_decoder_names()->put(pointer_from<CStringList>(nullptr));
  music_decoder_count()->put(0);
  milliseconds_per_step()->put(0);
}

}  // namespace cadenza::engine
