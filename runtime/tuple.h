#pragma once
// Argument tuples: a fixed sequence of typed items whose value storage stays in place for
// the tuple's lifetime, so that item addresses can be handed to a native call.

#include <memory>
#include <vector>

#include "runtime/value.h"

namespace cadenza::runtime {

// The tuple type of these item types, "TUPLE [INTEGER_32, NX_VOID_POINTER]".
const TypeInfo& tuple_type(const std::vector<const TypeInfo*>& item_types);

class Tuple final : public Object {
 public:
  // A tuple of `type` (a tuple type) with every item at its default value.
  explicit Tuple(const TypeInfo& type);
  // The items' addresses are the tuple's own: a tuple is never copied.
  Tuple(const Tuple&) = delete;
  Tuple& operator=(const Tuple&) = delete;

  template <class... A>
  static Ref<Tuple> of(const A&... items) {
    static const TypeInfo& type = tuple_type({&declared_type_of<A>()...});
    auto t = make_ref<Tuple>(type);
    t->set_items(items...);
    return t;
  }

  const TypeInfo& dynamic_type() const override { return *type_; }
  int32_t count() const { return count_; }
  // Item i, counted from 1 (1 to count: not checked).
  Value& item(int32_t i) { return items_[i - 1]; }
  const Value& item(int32_t i) const { return items_[i - 1]; }
  // Declared type of item i, counted from 1.
  const TypeInfo& item_type(int32_t i) const { return *type_->generics()[static_cast<std::size_t>(i - 1)]; }

 private:
  // The items of the usual short tuple sit in the tuple's own block; a longer one has its
  // items in a block of their own. Either way they never move.
  static constexpr int32_t own_item_count = 4;

  template <class... A>
  void set_items(const A&... items) {
    int32_t i = 0;
    ((items_[i++] = Value::of(items)), ...);
  }

  const TypeInfo* type_;
  int32_t count_;
  Value own_items_[own_item_count];
  std::unique_ptr<Value[]> more_items_;
  Value* items_;
};

}  // namespace cadenza::runtime
