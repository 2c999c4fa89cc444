#include "runtime/tuple.h"

namespace cadenza::runtime {

namespace {
Ref<Object> create_tuple(const TypeInfo& type) { return make_ref<Tuple>(type); }
}  // namespace

const TypeInfo& tuple_type(const std::vector<const TypeInfo*>& item_types) {
  return TypeRegistry::define({.class_name = "TUPLE", .generics = item_types, .factory = &create_tuple});
}

Tuple::Tuple(const TypeInfo& type) : type_(&type), count_(static_cast<int32_t>(type.generics().size())) {
  if (count_ > own_item_count) more_items_ = std::make_unique<Value[]>(static_cast<std::size_t>(count_));
  items_ = more_items_ ? more_items_.get() : own_items_;
  for (int32_t i = 0; i < count_; ++i) items_[i] = Value(type.generics()[static_cast<std::size_t>(i)]->kind());
}

}  // namespace cadenza::runtime
