#pragma once
// REAL_96: a native `long double`, the x87 80-bit extended real stored in 12 bytes (bytes
// 0 to 9 the value, 10 and 11 padding). Every reference to one value shares its block.

#include <cstring>
#include <string>

#include "interop/nx_array.h"
#include "interop/nx_typed_pointer.h"

namespace cadenza::interop {

static_assert(sizeof(long double) == 12 && alignof(long double) == 4, "REAL_96 is the i386 long double");

class REAL_96 final : public Object {
 public:
  CADENZA_OBJECT

  // +0.0: all 12 bytes zero.
  void make_default() { std::memset(data_, 0, sizeof data_); }
  void* item_address() { return data_; }
  const void* item_address() const { return data_; }

  // Ordered less-than: false when either value is not-a-number.
  bool is_less(const REAL_96& other) const { return value() < other.value(); }
  // Equal as reals: +0.0 equals -0.0, a not-a-number equals nothing; padding plays no part.
  bool is_equal(const Object& other) const override;
  // "%Lf", cut to 99 characters.
  std::string out() const;

  long double value() const {
    long double v;
    std::memcpy(&v, data_, sizeof v);
    return v;
  }
  // Writes the 10 value bytes, as an x87 store does; the padding keeps its bytes (a long
  // double's own padding is indeterminate and must not leak into the block).
  void set_value(long double v) { std::memcpy(data_, &v, 10); }
  static Ref<REAL_96> from(long double v);

 private:
  alignas(4) unsigned char data_[12] = {};
};

struct Real96Element {
  using value_type = Ref<REAL_96>;
  using param_type = const Ref<REAL_96>&;
  static constexpr int32_t size = 12;

  // A new value holding the 12 bytes at `at`.
  static Ref<REAL_96> load(const void* at);
  static void store(void* at, const Ref<REAL_96>& v) { std::memcpy(at, runtime::non_null(v)->item_address(), size); }
};

class NX_REAL_96_POINTER : public NX_TYPED_POINTER<Real96Element, NX_REAL_96_POINTER> {
  CADENZA_OBJECT
};

class NX_REAL_96_ARRAY final : public NX_ARRAY_OF<NX_REAL_96_POINTER> {
  CADENZA_OBJECT
};

}  // namespace cadenza::interop
