#pragma once
// NX_VA_LIST: a C variadic argument list, on this target a plain address into an argument
// area. A list wraps a native address, or holds argument values of its own that it lays
// out in a native block on first use. The list does not read items itself: native code
// consumes it.

#include "interop/nx_array.h"
#include "interop/nx_typed_pointer.h"
#include "runtime/once_per_object.h"
#include "runtime/tuple.h"

namespace cadenza::interop {

class NX_VA_LIST : public Object {
 public:
  CADENZA_OBJECT

  // The list held in the `va_list` variable at p (p must not be null).
  void make_from_pointer(void* p);
  // Wraps the list value p itself.
  void set_direct_c_pointer(void* p) { direct_c_pointer_ = p; }

  // A list of the values of `args` from item `va_start_index` on (counted from 1; the
  // items before it are the fixed arguments); native code reads from the first of them.
  void make_from_values(Ref<runtime::Tuple> args, int32_t va_start_index);

  // The `va_list` value to hand to native code.
  void* current_va_list();
  void* direct_c_pointer() const { return direct_c_pointer_; }
  void* indirect_c_pointer() const { return indirect_c_pointer_; }
  const Ref<runtime::Tuple>& args() const { return args_; }
  int32_t va_start_index() const { return va_start_index_; }
  int32_t index() const { return index_; }

  // Byte offsets of the variadic arguments in the block, entry k - 1 for argument k, and the
  // block's total size last. Arguments follow one another without alignment gaps.
  const std::vector<int32_t>& byte_offset();
  // The native block holding the variadic arguments; null when they take no bytes. Its
  // address may be stored where native code keeps it, so it stays for the run.
  void* va_list();

 private:
  std::vector<int32_t> compute_byte_offset() const;
  void* compute_va_list();

  Ref<runtime::Tuple> args_;
  int32_t va_start_index_ = 0;
  int32_t index_ = 0;
  void* direct_c_pointer_ = nullptr;
  void* indirect_c_pointer_ = nullptr;
  runtime::OncePerObject<std::vector<int32_t>> byte_offset_;
  runtime::OncePerObject<void*> va_list_;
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
