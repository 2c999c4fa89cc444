#pragma once
// Bindings of the C library's string and memory routines (string.h).

#include "interop/basic_pointers.h"
#include "interop/nx_utilities.h"
#include "interop/nx_void_pointer.h"

namespace cadenza::bindings {

using interop::NX_INTEGER_8_POINTER;
using interop::NX_POINTER;
using interop::NX_VOID_POINTER;
using runtime::Ref;

class S_STRING_STATIC : public virtual interop::NX_UTILITIES {
 public:
  // The last occurrence of c in the string s, a pointer over null when there is none.
  Ref<NX_INTEGER_8_POINTER> strrchr(const Ref<NX_POINTER>& s, int32_t c);
  int32_t strncmp(const Ref<NX_POINTER>& a, const Ref<NX_POINTER>& b, int32_t n);
  int32_t strcmp(const Ref<NX_POINTER>& a, const Ref<NX_POINTER>& b);
  // Both answer a new pointer over the destination.
  Ref<NX_VOID_POINTER> memcpy(const Ref<NX_POINTER>& dst, const Ref<NX_POINTER>& src, int32_t n);
  Ref<NX_VOID_POINTER> memset(const Ref<NX_POINTER>& p, int32_t value, int32_t n);
};

}  // namespace cadenza::bindings
