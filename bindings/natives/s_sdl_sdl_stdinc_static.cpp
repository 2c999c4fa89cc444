/*
 * Looks up an environment variable; the answer points into the environment's storage, so callers
 * must not free it.
 */
#include "bindings/natives/s_sdl_sdl_stdinc_static.h"

#include <SDL.h>

#include "bindings/natives/native_arguments.h"

namespace cadenza::bindings {

Ref<NX_INTEGER_8_POINTER> S_SDL_SDL_STDINC_STATIC::sdl_getenv(const Ref<NX_POINTER>& name) {
  return interop::pointer_from<NX_INTEGER_8_POINTER>(SDL_getenv(native::text(name)));
}

}  // namespace cadenza::bindings
