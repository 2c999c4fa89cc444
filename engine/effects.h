#pragma once
// Effect set-up at each full open of the sound device and teardown at its last close.

#include "bindings/natives/natives.h"
#include "bindings/records/records.h"
#include "engine/engine_types.h"
#include "interop/nx_class_pointer.h"
#include "interop/nx_pointer_pointer.h"
#include "interop/nx_static.h"

namespace cadenza::engine {

using interop::NX_STATIC;
using runtime::Ref;

using PositionArgsPtr = interop::NX_CLASS_POINTER<bindings::PD_EFF_POSITIONARGS>;
using PositionArgsTable = interop::NX_POINTER_POINTER<bindings::PD_EFF_POSITIONARGS>;

class P_EFFECTS_INTERNAL_STATIC : public virtual bindings::S_SDL_SDL_STDINC_STATIC,
                                  public virtual bindings::S_STDLIB_STATIC {
 public:
  // 1 when CAD_EFFECTSMAXSPEED was set (to anything, empty included) at the last full open.
  IntegerCell fast_effects_requested();
  // Records whether CAD_EFFECTSMAXSPEED is set.
  void prepare_effects();
  // Frees the positional effect's argument records.
  void release_effects();
};

class P_EFFECT_POSITION_STATIC : public virtual bindings::S_STDLIB_STATIC,
                                 public virtual bindings::S_SDL_SDL_ENDIAN_STATIC,
                                 public virtual bindings::S_STRING_STATIC,
                                 public virtual bindings::S_SDL_SDL_ERROR_STATIC,
                                 public virtual bindings::S_SDL_SDL_AUDIO_STATIC {
 public:
  // Entries in position_args_table.
  IntegerCell position_channel_count();
  // Native array of position_channel_count addresses of argument records.
  Cell<PositionArgsTable> position_args_table();
  // One further argument record outside the table.
  Cell<PositionArgsPtr> global_position_args();
  // Frees every argument record and the table; the cells return to their initial values.
  void release_position_effects();
};

}  // namespace cadenza::engine
