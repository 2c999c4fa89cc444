#pragma once
// Binding of SDL's environment lookup (SDL_stdinc.h).

#include "interop/basic_pointers.h"
#include "interop/nx_utilities.h"

namespace cadenza::bindings {

using interop::NX_INTEGER_8_POINTER;
using interop::NX_POINTER;
using runtime::Ref;

class S_SDL_SDL_STDINC_STATIC : public virtual interop::NX_UTILITIES {
 public:
  // The variable's value, a pointer over null when it is not set.
  Ref<NX_INTEGER_8_POINTER> sdl_getenv(const Ref<NX_POINTER>& name);
};

}  // namespace cadenza::bindings
