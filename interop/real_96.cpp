/*
 * Compares, prints and creates extended reals, and registers their class with its pointer and
 * array classes.
 */
#include "interop/real_96.h"

#include <cstdio>

#include "interop/class_types.h"

namespace cadenza::interop {

const TypeInfo& REAL_96::static_type() {
  static const TypeInfo& t = runtime::TypeRegistry::define(
      {.class_name = "REAL_96", .factory = &runtime::create_instance<REAL_96>});
  return t;
}

CADENZA_DEFINE_POINTER_CLASS(NX_REAL_96_POINTER, REAL_96)
CADENZA_DEFINE_ARRAY_CLASS(NX_REAL_96_ARRAY, REAL_96, NX_REAL_96_POINTER)

bool REAL_96::is_equal(const Object& other) const {
  const auto* r = dynamic_cast<const REAL_96*>(&other);
  return r && value() == r->value();
}

std::string REAL_96::out() const {
  char buffer[100];
  // The largest values have more than 4900 digits before the point; snprintf stops at the buffer's
  // end and still terminates the text.
  std::snprintf(buffer, sizeof buffer, "%Lf", value());
  return buffer;
}

Ref<REAL_96> REAL_96::from(long double v) {
  auto r = runtime::make_ref<REAL_96>();
  // set_value leaves bytes 10 and 11 alone, so they keep these zeros.
  r->make_default();
  r->set_value(v);
  return r;
}

Ref<REAL_96> Real96Element::load(const void* at) {
  auto r = runtime::make_ref<REAL_96>();
  r->make_default();
  std::memcpy(r->item_address(), at, size);
  return r;
}

}  // namespace cadenza::interop
