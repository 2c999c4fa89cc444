#pragma once
// Registration of the classes that wrap an element type, so that the wrapper for a
// composite element type can be found by its name ("NX_CLASS_POINTER [PD_CAD_MUSIC]").
// wrappers.cpp also holds that lookup, NX_UTILITIES::effective_type_id.

#include "interop/nx_array_array.h"
#include "interop/nx_array_pointer.h"
#include "interop/nx_class_pointer.h"
#include "interop/nx_pointer_pointer.h"

namespace cadenza::interop {

// Pointers to pointers to G, arrays of such pointers, pointers to arrays of G and
// multi-dimensional arrays of G.
template <class G>
void register_element_wrappers() {
  NX_POINTER_POINTER<G>::static_type();
  NX_POINTER_ARRAY<G>::static_type();
  NX_ARRAY_POINTER<G>::static_type();
  NX_ARRAY_ARRAY<G>::static_type();
}

// All of the above for a record class R, and pointers to and arrays of R.
template <class R>
void register_record_wrappers() {
  register_element_wrappers<R>();
  NX_CLASS_POINTER<R>::static_type();
  NX_CLASS_ARRAY<R>::static_type();
}

// The wrappers of the basic element types, of REAL_96, NX_ROUTINE, NX_VA_LIST and the
// root type; registered once.
void register_fixed_element_wrappers();

}  // namespace cadenza::interop
