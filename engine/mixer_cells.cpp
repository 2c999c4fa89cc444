// The mixer's module cells and the closure SDL calls for every buffer.

#include "engine/mixer.h"
#include "engine/music.h"
#include "runtime/once.h"
#include "runtime/routine.h"

namespace cadenza::engine {

using interop::NX_NATURAL_8_POINTER;
using interop::NX_POINTER;
using interop::NX_ROUTINE;
using interop::NX_VOID_POINTER;
using interop::pointer_from;

namespace {

// A reference cell made once by the calling cell routine's own run-once function.
template <class T, class Make>
Cell<T> made_cell(runtime::ProcessOnce<Cell<T>>& once, Make&& make_initial) {
  return interop::reference_cell<T>(once, std::forward<Make>(make_initial));
}

// A reference cell whose object starts over the null address.
template <class T>
Cell<T> null_cell(runtime::ProcessOnce<Cell<T>>& once) {
  return made_cell<T>(once, [] { return pointer_from<T>(nullptr); });
}

}  // namespace

#define CADENZA_MIXER_INTEGER_CELL(NAME, INITIAL)  \
  IntegerCell P_MIXER_STATIC::NAME() {             \
    static runtime::ProcessOnce<IntegerCell> once; \
    return interop::integer_cell(once, INITIAL);   \
  }

#define CADENZA_MIXER_NULL_CELL(NAME, T)       \
  Cell<T> P_MIXER_STATIC::NAME() {             \
    static runtime::ProcessOnce<Cell<T>> once; \
    return null_cell<T>(once);                 \
  }

CADENZA_MIXER_INTEGER_CELL(audio_open_count, 0)
CADENZA_MIXER_INTEGER_CELL(channel_count, 0)
CADENZA_MIXER_INTEGER_CELL(sample_decoder_count, 0)
CADENZA_MIXER_INTEGER_CELL(initialized_formats, 0)

CADENZA_MIXER_NULL_CELL(channel_table, ChannelPtr)
CADENZA_MIXER_NULL_CELL(music_fill_data, NX_VOID_POINTER)
CADENZA_MIXER_NULL_CELL(post_process_routine, NX_ROUTINE)
CADENZA_MIXER_NULL_CELL(post_process_data, NX_VOID_POINTER)
CADENZA_MIXER_NULL_CELL(channel_finished_routine, NX_ROUTINE)
CADENZA_MIXER_NULL_CELL(sample_decoder_names, CStringList)

#undef CADENZA_MIXER_INTEGER_CELL
#undef CADENZA_MIXER_NULL_CELL

Cell<SpecArray> P_MIXER_STATIC::obtained_audio_spec() {
  static runtime::ProcessOnce<Cell<SpecArray>> once;
  return made_cell<SpecArray>(once, [] { return interop::array_of_size<SpecArray>(1); });
}

Cell<NX_ROUTINE> P_MIXER_STATIC::music_fill_routine() {
  static runtime::ProcessOnce<Cell<NX_ROUTINE>> once;
  return made_cell<NX_ROUTINE>(once, [] { return P_MUSIC_STATIC().music_callback_routine(); });
}

Cell<EffectHeadArray> P_MIXER_STATIC::post_effects() {
  static runtime::ProcessOnce<Cell<EffectHeadArray>> once;
  // A zero-filled block of one pointer: the list starts empty.
  return made_cell<EffectHeadArray>(once, [] { return interop::array_of_size<EffectHeadArray>(1); });
}

Ref<NX_ROUTINE> P_MIXER_STATIC::audio_callback_routine() {
  static runtime::ProcessOnce<Ref<NX_ROUTINE>> once;
  return once.get([](Ref<NX_ROUTINE>& routine) {
    // The module keeps no state in its objects, so the closure runs the callback on a
    // module instance of its own rather than on the caller, which may be a throw-away.
    auto fill = runtime::make_procedure<Ref<NX_POINTER>, Ref<NX_NATURAL_8_POINTER>, int32_t>(
        [mixer = P_MIXER_STATIC()](const Ref<NX_POINTER>& user_data, const Ref<NX_NATURAL_8_POINTER>& stream,
                                   int32_t length) mutable { mixer.fill_audio_buffer(user_data, stream, length); });
    auto entry = runtime::make_ref<NX_ROUTINE>();
    entry->make(fill);
    routine = entry;
  });
}

}  // namespace cadenza::engine
