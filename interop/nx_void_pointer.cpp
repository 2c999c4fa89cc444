/*
 * Defines the untyped pointer class, which can be moved by bytes but throws on element access.
 */
#include "interop/nx_void_pointer.h"

#include "interop/class_types.h"

namespace cadenza::interop {

namespace {
// Being noreturn, it lets i_th end without a return value.
[[noreturn]] void refuse() { throw runtime::Exception("Void pointers can't be dereferenced."); }
}  // namespace

const TypeInfo& NX_VOID_POINTER::static_type() {
  static const TypeInfo& t = define_pointer_class<NX_VOID_POINTER>("NX_VOID_POINTER", runtime::any_type());
  return t;
}

Ref<Object> NX_VOID_POINTER::i_th(int32_t) const { refuse(); }
void NX_VOID_POINTER::set_i_th(const Ref<Object>&, int32_t) const { refuse(); }

Ref<NX_VOID_POINTER> NX_VOID_POINTER::plus(int32_t n) const {
  // An element size of 1 makes n a byte offset.
  return pointer_from<NX_VOID_POINTER>(element_address(n, 1), count_after(n));
}

}  // namespace cadenza::interop
