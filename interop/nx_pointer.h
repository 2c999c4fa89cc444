#pragma once
// NX_POINTER: a typed view of native memory. It holds a native address and the extent
// known to lie behind it; it never owns or frees the memory.

#include <cstdint>

#include "runtime/exceptions.h"
#include "runtime/object.h"
#include "runtime/type_info.h"

namespace cadenza::interop {

using runtime::Object;
using runtime::Ref;
using runtime::TypeInfo;

// The generic derivations NX_POINTER [G] and NX_ARRAY [G] (abstract types).
const TypeInfo& pointer_type_over(const TypeInfo& element);
const TypeInfo& array_type_over(const TypeInfo& element);

// 32-bit two's complement arithmetic, as native code does it: no check, no trap.
inline int32_t wrapping_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t wrapping_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

class NX_POINTER : public Object {
 public:
  CADENZA_OBJECT

  // The extent marker of a view whose extent is unknown.
  static constexpr int32_t unknown_extent = 0x7FFFFFFF;

  // Creation routines; each class may redefine them.
  virtual void make_from_pointer(void* p);
  virtual void make_from_pointer_and_count(void* p, int32_t n);
  virtual void make_from_other(const Ref<NX_POINTER>& other);

  int32_t byte_count() const { return byte_count_; }
  void* c_pointer() const { return c_pointer_; }
  virtual int32_t element_size() const = 0;
  virtual int32_t count() const { return byte_count_ / element_size(); }
  bool is_null() const { return c_pointer_ == nullptr; }
  // Same address; neither the extent nor the class of `other` matters.
  bool is_equal(const Object& other) const override;
  bool is_equal(const Ref<NX_POINTER>& other) const { return is_equal(*runtime::non_null(other)); }

  // The element type G: the generic parameter of the class's NX_POINTER ancestor.
  const TypeInfo& element_type() const;

 protected:
  // First step of every creation routine, for classes whose element is known only through
  // reflection.
  virtual void resolve_element() {}

  // Address of element i of `size` bytes, in 32-bit address arithmetic.
  void* element_address(int32_t i, int32_t size) const {
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(c_pointer_) +
                                   static_cast<uintptr_t>(i) * static_cast<uintptr_t>(size));
  }
  // The element count of a pointer `n` elements further on, as `plus` computes it: an
  // unknown extent keeps the count, a known one shrinks by n and may turn negative.
  int32_t count_after(int32_t n) const { return byte_count_ == unknown_extent ? count() : wrapping_sub(count(), n); }

  int32_t byte_count_ = 0;
  void* c_pointer_ = nullptr;
};

// The NX_POINTER part of `object`, or null when it has none: dynamic_cast's answer. That
// answer depends only on the object's dynamic type, so each thread keeps it for the few types
// it met last, and a native call's pointer operands cost no walk of the class tree.
NX_POINTER* pointer_part(Object* object);

// A new object of class T made by its make_from_pointer.
template <class T>
Ref<T> pointer_from(void* p) {
  auto r = runtime::make_ref<T>();
  r->make_from_pointer(p);
  return r;
}

// A new object of class T made by its make_from_pointer_and_count.
template <class T>
Ref<T> pointer_from(void* p, int32_t n) {
  auto r = runtime::make_ref<T>();
  r->make_from_pointer_and_count(p, n);
  return r;
}

}  // namespace cadenza::interop
