#include "interop/nx_pointer.h"

#include <array>
#include <cstddef>
#include <typeinfo>

#include "interop/nx_array.h"

namespace cadenza::interop {

using runtime::TypeRegistry;

NX_POINTER* pointer_part(Object* object) {
  if (!object) return nullptr;
  struct Answer {
    const std::type_info* type = nullptr;
    bool is_pointer = false;
    std::ptrdiff_t offset = 0;  // of the NX_POINTER part from the object
  };
  thread_local std::array<Answer, 8> answers;
  thread_local std::size_t next = 0;
  const std::type_info* type = &typeid(*object);
  auto* bytes = reinterpret_cast<unsigned char*>(object);
  for (const Answer& a : answers) {
    if (a.type == type) return a.is_pointer ? reinterpret_cast<NX_POINTER*>(bytes + a.offset) : nullptr;
  }
  NX_POINTER* part = dynamic_cast<NX_POINTER*>(object);
  answers[next] = {type, part != nullptr, part ? reinterpret_cast<unsigned char*>(part) - bytes : 0};
  next = (next + 1) % answers.size();
  return part;
}

const TypeInfo& pointer_type_over(const TypeInfo& element) {
  return TypeRegistry::define({.class_name = "NX_POINTER", .generics = {&element}});
}

const TypeInfo& array_type_over(const TypeInfo& element) {
  return TypeRegistry::define(
      {.class_name = "NX_ARRAY", .generics = {&element}, .parents = {&pointer_type_over(element)}});
}

const TypeInfo& NX_POINTER::static_type() {
  static const TypeInfo& t = pointer_type_over(runtime::any_type());
  return t;
}

void NX_POINTER::make_from_pointer(void* p) {
  resolve_element();
  byte_count_ = unknown_extent;
  c_pointer_ = p;
}

void NX_POINTER::make_from_pointer_and_count(void* p, int32_t n) {
  resolve_element();
  // Three elements of 8 bytes give 24; a product beyond 32 bits wraps silently.
  byte_count_ = wrapping_mul(n, element_size());
  c_pointer_ = p;
}

void NX_POINTER::make_from_other(const Ref<NX_POINTER>& other) {
  runtime::non_null(other);
  resolve_element();
  const auto* array = dynamic_cast<const NX_ARRAY*>(other.get());
  const TypeInfo* other_array = array ? other->dynamic_type().ancestor_named("NX_ARRAY") : nullptr;
  // The byte_count_ of a multi-dimensional array covers its first dimension only, so the extent is
  // recomputed from all elements: 2 by 3 elements of 4 bytes have byte_count_ 8 but yield 24 here.
  // Otherwise the extent is taken over unchanged, the unknown marker included.
  if (other->byte_count_ != unknown_extent && other_array && other_array->generic(0)->conforms_to(element_type())) {
    byte_count_ = wrapping_mul(array->total_count(), other->element_size());
  } else {
    byte_count_ = other->byte_count_;
  }
  c_pointer_ = other->c_pointer_;
}

bool NX_POINTER::is_equal(const Object& other) const {
  const auto* p = dynamic_cast<const NX_POINTER*>(&other);
  return p && p->c_pointer_ == c_pointer_;
}

const TypeInfo& NX_POINTER::element_type() const {
  const TypeInfo* base = dynamic_type().ancestor_named("NX_POINTER");
  return base && base->generic(0) ? *base->generic(0) : runtime::any_type();
}

}  // namespace cadenza::interop
