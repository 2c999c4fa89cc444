#pragma once
// Bindings of SDL's byte streams (SDL_rwops.h). The stream's own read, seek, write and
// close entries are function addresses inside the SD_SDL_RWOPS record, called through it.

#include <cstdint>

#include "bindings/records/sdl_records.h"
#include "interop/nx_class_pointer.h"

namespace cadenza::bindings {

using interop::NX_CLASS_POINTER;
using interop::NX_POINTER;
using runtime::Ref;

class S_SDL_SDL_RWOPS_STATIC : public virtual interop::NX_UTILITIES {
 public:
  // A new stream over the file, or a pointer over null when it cannot be opened.
  Ref<NX_CLASS_POINTER<SD_SDL_RWOPS>> sdl_rwfromfile(const Ref<NX_POINTER>& file, const Ref<NX_POINTER>& mode);
  void sdl_freerw(const Ref<NX_POINTER>& p);
  uint32_t sdl_readle32(const Ref<NX_POINTER>& p);
  uint32_t sdl_readbe32(const Ref<NX_POINTER>& p);
  uint16_t sdl_readbe16(const Ref<NX_POINTER>& p);
};

}  // namespace cadenza::bindings
