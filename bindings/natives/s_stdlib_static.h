#pragma once
// Bindings of the C library's memory allocation (stdlib.h).

#include "interop/nx_utilities.h"
#include "interop/nx_void_pointer.h"

namespace cadenza::bindings {

using interop::NX_POINTER;
using interop::NX_VOID_POINTER;
using runtime::Ref;

class S_STDLIB_STATIC : public virtual interop::NX_UTILITIES {
 public:
  // A new block of n bytes, viewed with extent n also when the allocation failed (null).
  Ref<NX_VOID_POINTER> malloc(int32_t n);
  // The block at p's address resized to n bytes; p keeps its old address.
  Ref<NX_VOID_POINTER> realloc(const Ref<NX_POINTER>& p, int32_t n);
  // Frees the block at p's address; p keeps the freed address.
  void free(const Ref<NX_POINTER>& p);
  void c_free(void* p);
};

}  // namespace cadenza::bindings
