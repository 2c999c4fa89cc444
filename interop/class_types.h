#pragma once
// How the interop classes enter the type registry.

#include "interop/nx_pointer.h"

namespace cadenza::interop {

// A pointer class over `element`: NX_POINTER [element] is its parent.
template <class T>
const TypeInfo& define_pointer_class(const char* name, const TypeInfo& element) {
  return runtime::TypeRegistry::define(
      {.class_name = name, .parents = {&pointer_type_over(element)}, .factory = &runtime::create_instance<T>});
}

// An array class over `element` that takes its element access from `pointer_class`.
template <class T>
const TypeInfo& define_array_class(const char* name, const TypeInfo& element, const TypeInfo& pointer_class) {
  return runtime::TypeRegistry::define({.class_name = name,
                                        .parents = {&array_type_over(element), &pointer_class},
                                        .factory = &runtime::create_instance<T>});
}

}  // namespace cadenza::interop

// static_type() of a pointer class over the C++ element type G.
#define CADENZA_DEFINE_POINTER_CLASS(NAME, G)                                                      \
  const ::cadenza::runtime::TypeInfo& NAME::static_type() {                                        \
    static const ::cadenza::runtime::TypeInfo& t = ::cadenza::interop::define_pointer_class<NAME>( \
        #NAME, ::cadenza::runtime::type_of<G>());                                                  \
    return t;                                                                                      \
  }

// static_type() of an array class over the C++ element type G with pointer class POINTER.
#define CADENZA_DEFINE_ARRAY_CLASS(NAME, G, POINTER)                                             \
  const ::cadenza::runtime::TypeInfo& NAME::static_type() {                                      \
    static const ::cadenza::runtime::TypeInfo& t = ::cadenza::interop::define_array_class<NAME>( \
        #NAME, ::cadenza::runtime::type_of<G>(), POINTER::static_type());                        \
    return t;                                                                                    \
  }
