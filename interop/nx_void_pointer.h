#pragma once
// NX_VOID_POINTER: untyped bytes (C `void *`). Its extent counts bytes; it has no element
// access.

#include "interop/nx_pointer.h"

namespace cadenza::interop {

class NX_VOID_POINTER : public NX_POINTER {
 public:
  CADENZA_OBJECT
  using value_type = Ref<Object>;
  using param_type = const Ref<Object>&;

  int32_t element_size() const final { return 1; }
  int32_t count() const final { return byte_count_; }

  [[noreturn]] Ref<Object> i_th(int32_t i) const;
  [[noreturn]] void set_i_th(const Ref<Object>& v, int32_t i) const;
  [[noreturn]] Ref<Object> item() const { i_th(0); }
  [[noreturn]] void set_item(const Ref<Object>& v) const { set_i_th(v, 0); }

  // A new pointer `n` bytes further on.
  Ref<NX_VOID_POINTER> plus(int32_t n) const;
};

}  // namespace cadenza::interop
