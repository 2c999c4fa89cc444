#pragma once
// Tagged values: a basic value in 8 bytes of storage, or a reference to an object.

#include <cstring>
#include <type_traits>

#include "runtime/type_info.h"

namespace cadenza::runtime {

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using object_type = T;
};

// The type that a C++ argument type stands for: a basic type, or the class of a Ref.
template <class A>
const TypeInfo& declared_type_of() {
  using D = std::decay_t<A>;
  if constexpr (IsRef<D>::value) {
    return type_of<typename IsRef<D>::object_type>();
  } else {
    return type_of<D>();
  }
}

struct Value {
  Kind kind = Kind::REFERENCE;
  // Basic values sit at the start of the storage in their own width (little-endian), so the
  // storage's address is the value's address for native code.
  alignas(8) unsigned char storage[8] = {};
  Ref<Object> reference;

  Value() = default;
  explicit Value(Kind k) : kind(k) {}

  template <class T>
  static Value of(const T& v) {
    if constexpr (IsRef<T>::value) {
      Value r(Kind::REFERENCE);
      r.reference = v;
      return r;
    } else {
      static_assert(std::is_arithmetic_v<T> || std::is_same_v<T, void*>);
      Value r(type_of<T>().kind());
      std::memcpy(r.storage, &v, sizeof v);
      return r;
    }
  }

  template <class T>
  T as() const {
    static_assert(std::is_arithmetic_v<T> || std::is_same_v<T, void*>);
    if constexpr (std::is_same_v<T, bool>) {
      return storage[0] != 0;  // native code may hand over any byte as a BOOLEAN
    } else {
      T v;
      std::memcpy(&v, storage, sizeof v);
      return v;
    }
  }
  template <class T>
  void set(const T& v) {
    std::memset(storage, 0, sizeof storage);
    std::memcpy(storage, &v, sizeof v);
  }

  void* address() { return storage; }
  const void* address() const { return storage; }
};

// Storage width of a basic kind in bytes; 0 for references.
int32_t kind_width(Kind kind);

}  // namespace cadenza::runtime
