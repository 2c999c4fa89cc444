#pragma once
// NX_VA_LIST: a C variadic argument list, on this target a plain address into an argument
// area. The list does not read items itself: native code consumes it.

#include "interop/nx_array.h"
#include "interop/nx_typed_pointer.h"

namespace cadenza::interop {

class NX_VA_LIST : public Object {
 public:
  CADENZA_OBJECT

  // The list held in the `va_list` variable at p (p must not be null).
  void make_from_pointer(void* p);
  // Wraps the list value p itself.
  void set_direct_c_pointer(void* p) { direct_c_pointer_ = p; }

  // The `va_list` value to hand to native code.
  void* current_va_list() const { return direct_c_pointer_; }
  void* direct_c_pointer() const { return direct_c_pointer_; }
  void* indirect_c_pointer() const { return indirect_c_pointer_; }

 private:
  void* direct_c_pointer_ = nullptr;
  void* indirect_c_pointer_ = nullptr;
};

// Slots of 4-byte `va_list` values; a read answers a new list over the slot.
struct VaListElement {
  using value_type = Ref<NX_VA_LIST>;
  using param_type = const Ref<NX_VA_LIST>&;
  static constexpr int32_t size = 4;

  static Ref<NX_VA_LIST> load(const void* at);
  static void store(void* at, const Ref<NX_VA_LIST>& v);
};

class NX_VA_LIST_POINTER : public NX_TYPED_POINTER<VaListElement, NX_VA_LIST_POINTER> {
  CADENZA_OBJECT
};

class NX_VA_LIST_ARRAY final : public NX_ARRAY_OF<NX_VA_LIST_POINTER> {
  CADENZA_OBJECT
};

}  // namespace cadenza::interop
