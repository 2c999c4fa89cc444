/*
 * Forwards to SDL's millisecond clock, whose 32-bit count wraps after about 49 days.
 */
#include "bindings/natives/s_sdl_sdl_timer_static.h"

#include <SDL.h>

namespace cadenza::bindings {

uint32_t S_SDL_SDL_TIMER_STATIC::sdl_getticks() { return SDL_GetTicks(); }

void S_SDL_SDL_TIMER_STATIC::sdl_delay(uint32_t ms) { SDL_Delay(ms); }

}  // namespace cadenza::bindings
