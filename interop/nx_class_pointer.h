#pragma once
// NX_CLASS_POINTER [R] and NX_CLASS_ARRAY [R]: pointers to and arrays of C structures R.
// Element i is handed out as a new record object of class R that views that memory.

#include <cstring>

#include "interop/element_caches.h"
#include "interop/nx_array.h"
#include "interop/nx_class.h"

namespace cadenza::interop {

template <class R>
class NX_CLASS_POINTER : public NX_POINTER {
 public:
  using value_type = Ref<R>;
  using param_type = const Ref<R>&;

  static const TypeInfo& static_type() {
    static const TypeInfo& t = runtime::TypeRegistry::define({.class_name = "NX_CLASS_POINTER",
                                                              .generics = {&runtime::type_of<R>()},
                                                              .parents = {&pointer_type_over(runtime::type_of<R>())},
                                                              .factory = &runtime::create_instance<NX_CLASS_POINTER>});
    return t;
  }
  const TypeInfo& dynamic_type() const override { return static_type(); }

  int32_t element_type_id() const { return element_type_id_; }
  int32_t element_size() const final { return element_size_; }

  // A new record viewing element i; two results for one index view the same bytes.
  Ref<R> i_th(int32_t i) const {
    auto r = runtime::make_ref<R>();
    r->make_from_pointer(element_address(i, element_size_));
    return r;
  }
  // Structure assignment: copies v's bytes (zeros, when v has no block yet) into element i.
  void set_i_th(const Ref<R>& v, int32_t i) const {
    const void* source = runtime::non_null(v)->c_pointer();
    std::memmove(element_address(i, element_size_), source, static_cast<std::size_t>(element_size_));
  }
  Ref<R> item() const { return i_th(0); }
  void set_item(const Ref<R>& v) const { set_i_th(v, 0); }

  Ref<NX_CLASS_POINTER> plus(int32_t n) const {
    return pointer_from<NX_CLASS_POINTER>(element_address(n, element_size_), count_after(n));
  }

 protected:
  // The record's type id and C size; the size is asked of a sample record once per class.
  void resolve_element() override {
    const TypeInfo& r = runtime::type_of<R>();
    element_type_id_ = r.id();
    int32_t size = element_sizes().get(element_type_id_);
    if (size == -1) {
      size = runtime::ref_cast<NX_CLASS>(r.create())->size();
      element_sizes().put(element_type_id_, size);
    }
    element_size_ = size;
  }

  int32_t element_type_id_ = -1;
  int32_t element_size_ = 0;
};

template <class R>
class NX_CLASS_ARRAY final : public NX_ARRAY_OF<NX_CLASS_POINTER<R>> {
 public:
  static const TypeInfo& static_type() {
    static const TypeInfo& t = runtime::TypeRegistry::define(
        {.class_name = "NX_CLASS_ARRAY",
         .generics = {&runtime::type_of<R>()},
         .parents = {&array_type_over(runtime::type_of<R>()), &NX_CLASS_POINTER<R>::static_type()},
         .factory = &runtime::create_instance<NX_CLASS_ARRAY>});
    return t;
  }
  const TypeInfo& dynamic_type() const override { return static_type(); }
};

}  // namespace cadenza::interop
