#pragma once
// SDL's byte order (SDL_endian.h): its swaps are inline in C, so nothing is bound; the
// class stays as the base that modules reading multi-byte samples name.

#include "interop/nx_utilities.h"

namespace cadenza::bindings {

class S_SDL_SDL_ENDIAN_STATIC : public virtual interop::NX_UTILITIES {};

}  // namespace cadenza::bindings
