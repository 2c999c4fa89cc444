/*
 * Opens, reads and frees SDL byte streams for typed callers, each call handing SDL the address
 * held by a pointer object.
 */
#include "bindings/natives/s_sdl_sdl_rwops_static.h"

#include <SDL.h>

#include "bindings/natives/native_arguments.h"

namespace cadenza::bindings {

Ref<NX_CLASS_POINTER<SD_SDL_RWOPS>> S_SDL_SDL_RWOPS_STATIC::sdl_rwfromfile(const Ref<NX_POINTER>& file,
                                                                           const Ref<NX_POINTER>& mode) {
  const char* name = native::text(file);
  const char* how = native::text(mode);
  return interop::pointer_from<NX_CLASS_POINTER<SD_SDL_RWOPS>>(SDL_RWFromFile(name, how));
}

// Releases only the SDL_RWops structure; an open file behind it is closed through the stream's own
// close entry.
void S_SDL_SDL_RWOPS_STATIC::sdl_freerw(const Ref<NX_POINTER>& p) { SDL_FreeRW(native::address<SDL_RWops>(p)); }

// The first byte is the lowest: 66 6D 74 20 gives 0x20746D66, where sdl_readbe32 gives 0x666D7420.
uint32_t S_SDL_SDL_RWOPS_STATIC::sdl_readle32(const Ref<NX_POINTER>& p) {
  return SDL_ReadLE32(native::address<SDL_RWops>(p));
}

uint32_t S_SDL_SDL_RWOPS_STATIC::sdl_readbe32(const Ref<NX_POINTER>& p) {
  return SDL_ReadBE32(native::address<SDL_RWops>(p));
}

uint16_t S_SDL_SDL_RWOPS_STATIC::sdl_readbe16(const Ref<NX_POINTER>& p) {
  return SDL_ReadBE16(native::address<SDL_RWops>(p));
}

}  // namespace cadenza::bindings
