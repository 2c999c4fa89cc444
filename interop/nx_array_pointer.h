#pragma once
// NX_ARRAY_POINTER [G]: a pointer to arrays of G. It has no element size and no element
// access: every such operation is refused.

#include "interop/nx_pointer.h"
#include "interop/refusals.h"

namespace cadenza::interop {

template <class G>
class NX_ARRAY_POINTER : public NX_POINTER {
 public:
  static const TypeInfo& static_type() {
    static const TypeInfo& t = runtime::TypeRegistry::define(
        {.class_name = "NX_ARRAY_POINTER",
         .generics = {&runtime::type_of<G>()},
         .parents = {&pointer_type_over(array_type_over(runtime::type_of<G>()))},
         .factory = &runtime::create_instance<NX_ARRAY_POINTER>});
    return t;
  }
  const TypeInfo& dynamic_type() const override { return static_type(); }

  int32_t element_size() const final { refuse_not_yet_implemented(); }
  [[noreturn]] Ref<Object> i_th(int32_t) const { refuse_not_yet_implemented(); }
  [[noreturn]] void set_i_th(const Ref<Object>&, int32_t) const { refuse_not_yet_implemented(); }
  [[noreturn]] Ref<Object> item() const { refuse_not_yet_implemented(); }
  [[noreturn]] void set_item(const Ref<Object>&) const { refuse_not_yet_implemented(); }
  [[noreturn]] Ref<NX_ARRAY_POINTER> plus(int32_t) const { refuse_not_yet_implemented(); }
};

}  // namespace cadenza::interop
