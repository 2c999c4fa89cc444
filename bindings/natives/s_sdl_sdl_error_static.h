#pragma once
// Bindings of SDL's error text (SDL_error.h). SDL_SetError is variadic, so it is called
// through a native function pointer with one native argument per tuple item.

#include <string>

#include "interop/basic_pointers.h"
#include "interop/nx_utilities.h"
#include "runtime/tuple.h"

namespace cadenza::bindings {

using interop::NX_INTEGER_8_POINTER;
using runtime::Ref;
using runtime::Tuple;

class S_SDL_SDL_ERROR_STATIC : public virtual interop::NX_UTILITIES {
 public:
  // Sets one of SDL's fixed error texts (0: out of memory).
  void sdl_error(int32_t code);
  // SDL's current error text.
  Ref<NX_INTEGER_8_POINTER> sdl_geterror();
  // SDL_SetError with the tuple's items as its arguments: the format first, as a native
  // string, then one argument per format directive.
  void sdl_seterror(const Ref<Tuple>& args);
  void* sdl_seterror_address();

  // Makes SDL's error text exactly `text` (a `%` in it is no directive).
  void set_error_text(const std::string& text);
  std::string error_text();
};

}  // namespace cadenza::bindings
