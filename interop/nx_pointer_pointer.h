#pragma once
// NX_POINTER_POINTER [G] and NX_POINTER_ARRAY [G]: pointers to and arrays of native
// addresses of G. Slot i is handed out as a new pointer object of the class that wraps G.

#include <cstring>

#include "interop/element_caches.h"
#include "interop/nx_array.h"

namespace cadenza::interop {

template <class G>
class NX_POINTER_POINTER : public NX_POINTER {
 public:
  using value_type = Ref<NX_POINTER>;
  using param_type = const Ref<NX_POINTER>&;

  static const TypeInfo& static_type() {
    static const TypeInfo& t = runtime::TypeRegistry::define(
        {.class_name = "NX_POINTER_POINTER",
         .generics = {&runtime::type_of<G>()},
         .parents = {&pointer_type_over(pointer_type_over(runtime::type_of<G>()))},
         .factory = &runtime::create_instance<NX_POINTER_POINTER>});
    return t;
  }
  const TypeInfo& dynamic_type() const override { return static_type(); }

  int32_t element_type_id() const { return element_type_id_; }
  int32_t element_size() const final { return 4; }
  int32_t count() const final { return byte_count_ / 4; }

  // A new pointer object, of the class that wraps G, over the address in slot i. Its extent
  // is unknown; a null slot gives an object whose is_null is true.
  Ref<NX_POINTER> i_th(int32_t i) const {
    void* address;
    std::memcpy(&address, element_address(i, 4), sizeof address);
    auto p = runtime::ref_cast<NX_POINTER>(element_class_->create());
    p->make_from_pointer(address);
    return p;
  }
  void set_i_th(const Ref<NX_POINTER>& v, int32_t i) const {
    void* address = runtime::non_null(v)->c_pointer();
    std::memcpy(element_address(i, 4), &address, sizeof address);
  }
  Ref<NX_POINTER> item() const { return i_th(0); }
  void set_item(const Ref<NX_POINTER>& v) const { set_i_th(v, 0); }

  Ref<NX_POINTER_POINTER> plus(int32_t n) const {
    return pointer_from<NX_POINTER_POINTER>(element_address(n, 4), count_after(n));
  }

 protected:
  void resolve_element() override {
    element_type_id_ = pointer_wrapper_id(runtime::type_of<G>());
    element_class_ = runtime::TypeRegistry::by_id(element_type_id_);
    if (!element_class_) throw runtime::Exception("No pointer class wraps " + runtime::type_of<G>().name() + ".");
  }

  int32_t element_type_id_ = -1;
  const TypeInfo* element_class_ = nullptr;
};

template <class G>
class NX_POINTER_ARRAY final : public NX_ARRAY_OF<NX_POINTER_POINTER<G>> {
 public:
  static const TypeInfo& static_type() {
    static const TypeInfo& t = runtime::TypeRegistry::define(
        {.class_name = "NX_POINTER_ARRAY",
         .generics = {&runtime::type_of<G>()},
         .parents = {&array_type_over(pointer_type_over(runtime::type_of<G>())), &NX_POINTER_POINTER<G>::static_type()},
         .factory = &runtime::create_instance<NX_POINTER_ARRAY>});
    return t;
  }
  const TypeInfo& dynamic_type() const override { return static_type(); }
};

}  // namespace cadenza::interop
