#pragma once
// NX_ROUTINE: a native function pointer. Its address is the entry of a native function, or
// of one of the system's own closures; a function has no elements, so every element
// operation is refused.

#include "interop/nx_array.h"
#include "interop/nx_typed_pointer.h"

namespace cadenza::interop {

class NX_ROUTINE : public NX_POINTER {
 public:
  CADENZA_OBJECT

  // The address only; `routine` stays null and `byte_count` 0.
  void make_from_pointer(void* p) override;
  // The address and extent of `other`; its routine object when it is an NX_ROUTINE.
  void make_from_other(const Ref<NX_POINTER>& other) override;

  // The routine object this pointer stands for; null for a foreign function.
  const Ref<Object>& routine() const { return routine_; }

  [[noreturn]] int32_t element_size() const override;
  [[noreturn]] Ref<Object> i_th(int32_t i) const;
  [[noreturn]] void set_i_th(const Ref<Object>& v, int32_t i) const;
  [[noreturn]] Ref<Object> item() const;
  [[noreturn]] void set_item(const Ref<Object>& v) const;
  [[noreturn]] Ref<NX_ROUTINE> plus(int32_t n) const;

 protected:
  Ref<Object> routine_;

 private:
  [[noreturn]] void refuse(const char* operation) const;
};

// Slots of 4-byte native function addresses; each read answers a new NX_ROUTINE.
struct RoutineElement {
  using value_type = Ref<NX_ROUTINE>;
  using param_type = const Ref<NX_ROUTINE>&;
  static constexpr int32_t size = 4;

  static Ref<NX_ROUTINE> load(const void* at);
  static void store(void* at, const Ref<NX_ROUTINE>& v);
};

class NX_ROUTINE_POINTER : public NX_TYPED_POINTER<RoutineElement, NX_ROUTINE_POINTER> {
  CADENZA_OBJECT
};

class NX_ROUTINE_ARRAY final : public NX_ARRAY_OF<NX_ROUTINE_POINTER> {
  CADENZA_OBJECT
};

}  // namespace cadenza::interop
