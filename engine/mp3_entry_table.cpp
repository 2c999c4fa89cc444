// The MP3 entry table: made empty on first use, filled with the addresses of the closures
// over the smpeg bindings on the first load, counted on every load.

#include "engine/mp3_entry_table.h"

namespace cadenza::engine {

using bindings::PD_SMPEG_LOADER;
using interop::NX_ROUTINE;
using interop::NX_VOID_POINTER;
using interop::pointer_from;
using runtime::Tuple;

Cell<PD_SMPEG_LOADER> P_DYNAMIC_MP3_STATIC::mp3_entry_points() {
  static runtime::ProcessOnce<Cell<PD_SMPEG_LOADER>> once;
  return interop::reference_cell<PD_SMPEG_LOADER>(once, [] {
    // Count 0, no module handle, thirteen null entries.
    auto none = pointer_from<NX_ROUTINE>(nullptr);
    auto table = runtime::make_ref<PD_SMPEG_LOADER>();
    table->make_from_initializer(Tuple::of(int32_t{0}, pointer_from<NX_VOID_POINTER>(nullptr), none, none, none, none,
                                           none, none, none, none, none, none, none, none, none));
    return table;
  });
}

int32_t P_DYNAMIC_MP3_STATIC::load_mp3_entry_points() {
  auto table = mp3_entry_points()->item();
  if (table->load_count() == 0) {
    table->set_actualspec_entry(smpeg_actualspec_address());
    table->set_delete_entry(smpeg_delete_address());
    table->set_enableaudio_entry(smpeg_enableaudio_address());
    table->set_enablevideo_entry(smpeg_enablevideo_address());
    table->set_new_rwops_entry(smpeg_new_rwops_address());
    table->set_play_entry(smpeg_play_address());
    table->set_playaudio_entry(smpeg_playaudio_address());
    table->set_rewind_entry(smpeg_rewind_address());
    table->set_setvolume_entry(smpeg_setvolume_address());
    table->set_skip_entry(smpeg_skip_address());
    table->set_status_entry(smpeg_status_address());
    table->set_stop_entry(smpeg_stop_address());
    table->set_wantedspec_entry(smpeg_wantedspec_address());
  }
  table->set_load_count(table->load_count() + 1);
  return 0;
}

}  // namespace cadenza::engine
