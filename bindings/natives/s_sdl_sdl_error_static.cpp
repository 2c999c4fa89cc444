#include "bindings/natives/s_sdl_sdl_error_static.h"

#include <SDL.h>

#include "interop/nx_routine.h"

namespace cadenza::bindings {

void S_SDL_SDL_ERROR_STATIC::sdl_error(int32_t code) { SDL_Error(static_cast<SDL_errorcode>(code)); }

Ref<NX_INTEGER_8_POINTER> S_SDL_SDL_ERROR_STATIC::sdl_geterror() {
  return interop::pointer_from<NX_INTEGER_8_POINTER>(SDL_GetError());
}

void S_SDL_SDL_ERROR_STATIC::sdl_seterror(const Ref<Tuple>& args) {
  // SDL_SetError is no closure of ours, so the call goes through libffi as a call with
  // exactly the tuple's arguments.
  interop::pointer_from<interop::NX_ROUTINE>(sdl_seterror_address())->call(args);
}

void* S_SDL_SDL_ERROR_STATIC::sdl_seterror_address() { return reinterpret_cast<void*>(&SDL_SetError); }

void S_SDL_SDL_ERROR_STATIC::set_error_text(const std::string& text) {
  // The text is SDL's format: each `%` is doubled, which SDL reads back as one, so that no
  // part of the text can ask for an argument that was never passed.
  std::string format;
  format.reserve(text.size());
  for (char c : text) {
    format += c;
    if (c == '%') format += '%';
  }
  sdl_seterror(Tuple::of(c_string_literal(format)));
}

std::string S_SDL_SDL_ERROR_STATIC::error_text() { return string_from_c_pointer(sdl_geterror()); }

}  // namespace cadenza::bindings
