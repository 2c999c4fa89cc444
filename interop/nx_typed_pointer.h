#pragma once
// The pointer classes whose element has a fixed size and a codec: the basic types, the
// extended real, native function addresses and variadic-list values.

#include <cstring>
#include <type_traits>

#include "interop/nx_pointer.h"

namespace cadenza::interop {

// Element codec of a basic type: one native load or store of the element's width, in the
// machine's byte order, with no alignment requirement. BOOLEAN is one byte, written as 1
// or 0 and read as true when not 0.
template <class G>
struct BasicElement {
  using value_type = G;
  using param_type = G;
  static constexpr int32_t size = std::is_same_v<G, bool> ? 1 : static_cast<int32_t>(sizeof(G));

  static G load(const void* at) {
    if constexpr (std::is_same_v<G, bool>) {
      return *static_cast<const unsigned char*>(at) != 0;
    } else {
      G v;
      std::memcpy(&v, at, sizeof v);
      return v;
    }
  }
  static void store(void* at, G v) {
    if constexpr (std::is_same_v<G, bool>) {
      *static_cast<unsigned char*>(at) = v ? 1 : 0;
    } else {
      std::memcpy(at, &v, sizeof v);
    }
  }
};

template <class Element, class Self>
class NX_TYPED_POINTER : public NX_POINTER {
 public:
  using value_type = typename Element::value_type;
  using param_type = typename Element::param_type;

  int32_t element_size() const final { return Element::size; }
  int32_t count() const final { return byte_count_ / Element::size; }

  value_type i_th(int32_t i) const { return Element::load(element_address(i, Element::size)); }
  void set_i_th(param_type v, int32_t i) const { Element::store(element_address(i, Element::size), v); }
  value_type item() const { return i_th(0); }
  void set_item(param_type v) const { set_i_th(v, 0); }

  // A new pointer of this class `n` elements further on (n may be negative).
  Ref<Self> plus(int32_t n) const {
    auto r = runtime::make_ref<Self>();
    r->make_from_pointer_and_count(element_address(n, Element::size), count_after(n));
    return r;
  }
};

}  // namespace cadenza::interop
