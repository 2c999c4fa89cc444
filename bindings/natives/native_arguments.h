#pragma once
// How a typed binding hands its arguments to native code: a pointer object passes its
// address (whatever its class), a missing object is refused before anything is called.

#include "interop/nx_pointer.h"

namespace cadenza::bindings::native {

// The native address of `p` as a C pointer of type T (void by default).
template <class T = void>
T* address(const runtime::Ref<interop::NX_POINTER>& p) {
  return static_cast<T*>(runtime::non_null(p)->c_pointer());
}

// A native string argument.
inline const char* text(const runtime::Ref<interop::NX_POINTER>& p) { return address<const char>(p); }

}  // namespace cadenza::bindings::native
