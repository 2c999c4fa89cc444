/*
 * Defines tuple types by their item types and fills a new tuple with one Value per generic
 * parameter, made from that parameter's kind.
 */
#include "runtime/tuple.h"

namespace cadenza::runtime {

namespace {
Ref<Object> create_tuple(const TypeInfo& type) { return make_ref<Tuple>(type); }
}  // namespace

const TypeInfo& tuple_type(const std::vector<const TypeInfo*>& item_types) {
  return TypeRegistry::define({.class_name = "TUPLE", .generics = item_types, .factory = &create_tuple});
}

Tuple::Tuple(const TypeInfo& type) : type_(&type) {
  // Room for the whole tuple is taken first, so filling it moves no item.
  items_.reserve(type.generics().size());
  for (const TypeInfo* t : type.generics()) items_.emplace_back(t->kind());
}

}  // namespace cadenza::runtime
