/*
 * Forwards subsystem shutdown to SDL and checks the bound audio flag at compile time.
 */
#include "bindings/natives/s_sdl_sdl_static.h"

#include <SDL.h>

namespace cadenza::bindings {

static_assert(S_SDL_SDL_STATIC::sdl_init_audio == SDL_INIT_AUDIO);

void S_SDL_SDL_STATIC::sdl_quitsubsystem(uint32_t flags) { SDL_QuitSubSystem(flags); }

}  // namespace cadenza::bindings
