#pragma once
// Argument tuples: a fixed sequence of typed items whose value storage stays in place for
// the tuple's lifetime, so that item addresses can be handed to a native call.

#include <vector>

#include "runtime/value.h"

namespace cadenza::runtime {

// The tuple type of these item types, "TUPLE [INTEGER_32, NX_VOID_POINTER]".
const TypeInfo& tuple_type(const std::vector<const TypeInfo*>& item_types);

class Tuple final : public Object {
 public:
  // A tuple of `type` (a tuple type) with every item at its default value.
  explicit Tuple(const TypeInfo& type);

  template <class... A>
  static Ref<Tuple> of(const A&... items) {
    static const TypeInfo& type = tuple_type({&declared_type_of<A>()...});
    auto t = make_ref<Tuple>(type);
    int32_t i = 0;
    ((t->items_[i++] = Value::of(items)), ...);
    return t;
  }

  const TypeInfo& dynamic_type() const override { return *type_; }
  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  // Item i, counted from 1 (1 to count: not checked).
  Value& item(int32_t i) { return items_[static_cast<std::size_t>(i - 1)]; }
  const Value& item(int32_t i) const { return items_[static_cast<std::size_t>(i - 1)]; }
  // Declared type of item i, counted from 1.
  const TypeInfo& item_type(int32_t i) const { return *type_->generics()[static_cast<std::size_t>(i - 1)]; }

 private:
  const TypeInfo* type_;
  std::vector<Value> items_;  // sized once: never reallocated
};

}  // namespace cadenza::runtime
