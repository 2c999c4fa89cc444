// Effect set-up at each full open of the sound device and teardown at its last close. No
// effect is registered in this system, so the teardown frees null addresses and only
// resets the cells.

#include "engine/effects.h"

namespace cadenza::engine {

using interop::pointer_from;
using runtime::ProcessOnce;

IntegerCell P_EFFECTS_INTERNAL_STATIC::fast_effects_requested() {
  static ProcessOnce<IntegerCell> once;
  return interop::integer_cell(once, 0);
}

void P_EFFECTS_INTERNAL_STATIC::prepare_effects() {
  // Set to anything, the empty text included, asks for the fastest processing.
  auto value = sdl_getenv(c_string_literal("CAD_EFFECTSMAXSPEED"));
  fast_effects_requested()->put(value->is_null() ? 0 : 1);
}

void P_EFFECTS_INTERNAL_STATIC::release_effects() { P_EFFECT_POSITION_STATIC().release_position_effects(); }

IntegerCell P_EFFECT_POSITION_STATIC::position_channel_count() {
  static ProcessOnce<IntegerCell> once;
  return interop::integer_cell(once, 0);
}

Cell<PositionArgsTable> P_EFFECT_POSITION_STATIC::position_args_table() {
  static ProcessOnce<Cell<PositionArgsTable>> once;
  return interop::reference_cell<PositionArgsTable>(once, [] { return pointer_from<PositionArgsTable>(nullptr); });
}

Cell<PositionArgsPtr> P_EFFECT_POSITION_STATIC::global_position_args() {
  static ProcessOnce<Cell<PositionArgsPtr>> once;
  return interop::reference_cell<PositionArgsPtr>(once, [] { return pointer_from<PositionArgsPtr>(nullptr); });
}

void P_EFFECT_POSITION_STATIC::release_position_effects() {
  auto table = position_args_table()->item();
  const int32_t count = position_channel_count()->item();
  for (int32_t i = 0; i < count; ++i) free(table->i_th(i));
  position_channel_count()->put(0);

  free(global_position_args()->item());
  global_position_args()->put(pointer_from<PositionArgsPtr>(nullptr));

  free(table);
  position_args_table()->put(pointer_from<PositionArgsTable>(nullptr));
}

}  // namespace cadenza::engine
