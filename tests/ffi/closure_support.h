#pragma once
// The closures of the FFI tests: a routine object handed out as a native entry point, and
// that entry point seen as a C function pointer.

#include "interop/nx_routine.h"

namespace cadenza::interop::ffi_test {

inline Ref<NX_ROUTINE> closure_over(const Ref<runtime::Routine>& r) {
  auto p = runtime::make_ref<NX_ROUTINE>();
  p->make(r);
  return p;
}

// The closure's address as a C function pointer of type F.
template <class F>
F native(const Ref<NX_ROUTINE>& p) {
  return reinterpret_cast<F>(p->c_pointer());
}

}  // namespace cadenza::interop::ffi_test
