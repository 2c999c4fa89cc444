#pragma once
// Bindings of SDL's clock (SDL_timer.h).

#include <cstdint>

#include "interop/nx_utilities.h"

namespace cadenza::bindings {

class S_SDL_SDL_TIMER_STATIC : public virtual interop::NX_UTILITIES {
 public:
  // Milliseconds since SDL was initialised.
  uint32_t sdl_getticks();
  void sdl_delay(uint32_t ms);
};

}  // namespace cadenza::bindings
