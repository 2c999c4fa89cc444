#include "interop/nx_va_list.h"

#include "interop/class_types.h"

namespace cadenza::interop {

const TypeInfo& NX_VA_LIST::static_type() {
  static const TypeInfo& t =
      runtime::TypeRegistry::define({.class_name = "NX_VA_LIST", .factory = &runtime::create_instance<NX_VA_LIST>});
  return t;
}

CADENZA_DEFINE_POINTER_CLASS(NX_VA_LIST_POINTER, NX_VA_LIST)
CADENZA_DEFINE_ARRAY_CLASS(NX_VA_LIST_ARRAY, NX_VA_LIST, NX_VA_LIST_POINTER)

void NX_VA_LIST::make_from_pointer(void* p) {
  indirect_c_pointer_ = p;
  std::memcpy(&direct_c_pointer_, p, sizeof direct_c_pointer_);
}

Ref<NX_VA_LIST> VaListElement::load(const void* at) {
  auto list = runtime::make_ref<NX_VA_LIST>();
  list->make_from_pointer(const_cast<void*>(at));
  return list;
}

void VaListElement::store(void* at, const Ref<NX_VA_LIST>& v) {
  void* value = runtime::non_null(v)->current_va_list();
  std::memcpy(at, &value, sizeof value);
}

}  // namespace cadenza::interop
