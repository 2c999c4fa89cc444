// The music module's cells and the native entry of its fill routine.

#include "engine/music.h"
#include "runtime/routine.h"

namespace cadenza::engine {

using interop::integer_cell;
using interop::NX_NATURAL_8_POINTER;
using interop::NX_ROUTINE;
using interop::NX_STATIC;
using interop::NX_VOID_POINTER;
using interop::pointer_from;
using interop::reference_cell;
using runtime::ProcessOnce;
using runtime::Ref;

// Each accessor keeps a function-local static and passes it with a starting value to a shared
// helper, so the state belongs to the process and not to an object. The control calls and the fill
// on the audio thread therefore meet in the same cells, through whichever P_MUSIC_STATIC they use.
Cell<MusicPtr> P_MUSIC_STATIC::current_music() {
  static ProcessOnce<Cell<MusicPtr>> once;
  return reference_cell<MusicPtr>(once, [] { return pointer_from<MusicPtr>(nullptr); });
}

IntegerCell P_MUSIC_STATIC::music_running() {
  static ProcessOnce<IntegerCell> once;
  return integer_cell(once, 1);
}

// restart_or_finish_music takes one off per restart and ends the music at exactly 0: a value of 2
// gives two more plays, while -1 moves on to -2, away from 0.
IntegerCell P_MUSIC_STATIC::remaining_loops() {
  static ProcessOnce<IntegerCell> once;
  return integer_cell(once, 0);
}

IntegerCell P_MUSIC_STATIC::music_volume_level() {
  static ProcessOnce<IntegerCell> once;
  return integer_cell(once, 128);
}

IntegerCell P_MUSIC_STATIC::milliseconds_per_step() {
  static ProcessOnce<IntegerCell> once;
  return integer_cell(once, 0);
}

// Starts as an array of one element, not a null pointer, because fill_resampled_mp3 dereferences
// it without a null check.
Cell<SpecArray> P_MUSIC_STATIC::output_audio_spec() {
  static ProcessOnce<Cell<SpecArray>> once;
  return reference_cell<SpecArray>(once, [] { return interop::array_of_size<SpecArray>(1); });
}

// Starts as a pointer object that holds null: callers ask is_null() before they call it.
Cell<NX_ROUTINE> P_MUSIC_STATIC::music_finished_action() {
  static ProcessOnce<Cell<NX_ROUTINE>> once;
  return reference_cell<NX_ROUTINE>(once, [] { return pointer_from<NX_ROUTINE>(nullptr); });
}

Cell<CStringList> P_MUSIC_STATIC::music_decoder_names() {
  static ProcessOnce<Cell<CStringList>> once;
  return reference_cell<CStringList>(once, [] { return pointer_from<CStringList>(nullptr); });
}

IntegerCell P_MUSIC_STATIC::music_decoder_count() {
  static ProcessOnce<IntegerCell> once;
  return integer_cell(once, 0);
}

Ref<NX_ROUTINE> P_MUSIC_STATIC::music_callback_routine() {
  static ProcessOnce<Ref<NX_ROUTINE>> once;
  return once.get([](Ref<NX_ROUTINE>& result) {
    // The lambda captures nothing: a temporary P_MUSIC_STATIC is enough, since it reaches the same
    // cells.
    auto fill = runtime::make_procedure<Ref<NX_VOID_POINTER>, Ref<NX_NATURAL_8_POINTER>, int32_t>(
        [](const Ref<NX_VOID_POINTER>& user_data, const Ref<NX_NATURAL_8_POINTER>& stream, int32_t length) {
          P_MUSIC_STATIC().fill_music_buffer(user_data, stream, length);
        });
    auto routine = runtime::make_ref<NX_ROUTINE>();
    routine->make(fill);
    result = routine;
  });
}

}  // namespace cadenza::engine
