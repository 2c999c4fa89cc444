#pragma once
// Bindings of SDL's subsystem set-up (SDL.h).

#include <cstdint>

#include "interop/nx_utilities.h"

namespace cadenza::bindings {

class S_SDL_SDL_STATIC : public virtual interop::NX_UTILITIES {
 public:
  // SDL's flag of its audio subsystem.
  static constexpr uint32_t sdl_init_audio = 0x10;

  // Shuts the named subsystems down; SDL sets them up again on their next use.
  void sdl_quitsubsystem(uint32_t flags);
};

}  // namespace cadenza::bindings
