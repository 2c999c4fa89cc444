#pragma once
// P_DYNAMIC_MP3_STATIC: the table through which the music module reaches smpeg. Its
// entries are the addresses of the system's own closures over the smpeg bindings, stored
// on the first MP3 load.

#include "bindings/natives/natives.h"
#include "bindings/records/records.h"
#include "engine/engine_types.h"
#include "interop/nx_static.h"

namespace cadenza::engine {

using interop::NX_STATIC;
using runtime::Ref;

class P_DYNAMIC_MP3_STATIC : public virtual bindings::S_SMPEG_SMPEG_STATIC {
 public:
  // The entry table, made on first use with count 0 and null entries; kept for the run.
  Cell<bindings::PD_SMPEG_LOADER> mp3_entry_points();
  // Fills the entries on the first call and counts every call; 0.
  int32_t load_mp3_entry_points();
};

}  // namespace cadenza::engine
