#pragma once
// Routine objects: a routine of the system bound to its target, with its open operands (an
// operand tuple type) and one of three kinds: procedure (no result), function (a result of
// a declared type) or predicate (a function with a BOOLEAN result).

#include <functional>
#include <typeinfo>
#include <utility>

#include "runtime/tuple.h"

namespace cadenza::runtime {

enum class RoutineKind { procedure, function, predicate };

class Routine final : public Object {
 public:
  using Body = std::function<Value(Tuple& operands)>;

  // `operand_type` is a tuple type; `result_type` is null for a procedure.
  Routine(RoutineKind kind, const TypeInfo& operand_type, const TypeInfo* result_type, Body body);

  const TypeInfo& dynamic_type() const override { return *type_; }
  RoutineKind kind() const { return kind_; }
  bool is_function() const { return kind_ != RoutineKind::procedure; }
  const TypeInfo& operand_type() const { return *operand_type_; }
  const TypeInfo* result_type() const { return result_type_; }

  // Runs the routine with `operands`, whose type conforms to the operand type; answers the
  // result (a default value for a procedure).
  Value run(Tuple& operands) const { return body_(operands); }

 private:
  RoutineKind kind_;
  const TypeInfo* operand_type_;
  const TypeInfo* result_type_;
  const TypeInfo* type_;
  Body body_;
};

namespace detail {

template <class T>
T operand(const Value& v) {
  if constexpr (IsRef<T>::value) {
    using Class = typename IsRef<T>::object_type;
    // An object of exactly the declared class, the usual case, needs no dynamic cast. The
    // C++ class decides, not the reported type: Tuple, Routine and descendants that keep
    // their parent's type report types that other classes report too.
    if (v.reference && typeid(*v.reference) == typeid(Class)) return ref_static_cast<Class>(v.reference);
    return ref_cast<Class>(v.reference);
  } else {
    return v.as<T>();
  }
}

template <class... Operands, class F, std::size_t... I>
decltype(auto) apply_operands(F& f, Tuple& t, std::index_sequence<I...>) {
  return f(operand<Operands>(t.item(static_cast<int32_t>(I) + 1))...);
}

template <class... Operands>
const TypeInfo& operand_tuple_type() {
  return tuple_type({&declared_type_of<Operands>()...});
}

}  // namespace detail

// A procedure over operands of the given C++ types (basic values or Refs).
template <class... Operands, class F>
Ref<Routine> make_procedure(F f) {
  return make_ref<Routine>(RoutineKind::procedure, detail::operand_tuple_type<Operands...>(), nullptr,
                           [f = std::move(f)](Tuple& t) mutable {
                             detail::apply_operands<Operands...>(f, t, std::index_sequence_for<Operands...>{});
                             return Value();
                           });
}

// A function with a result of C++ type Result.
template <class Result, class... Operands, class F>
Ref<Routine> make_function(F f) {
  const RoutineKind kind = std::is_same_v<Result, bool> ? RoutineKind::predicate : RoutineKind::function;
  return make_ref<Routine>(kind, detail::operand_tuple_type<Operands...>(), &declared_type_of<Result>(),
                           [f = std::move(f)](Tuple& t) mutable {
                             return Value::of(static_cast<Result>(
                                 detail::apply_operands<Operands...>(f, t, std::index_sequence_for<Operands...>{})));
                           });
}

}  // namespace cadenza::runtime
