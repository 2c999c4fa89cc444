#include "runtime/routine.h"

namespace cadenza::runtime {

namespace {
const TypeInfo& routine_type(RoutineKind kind, const TypeInfo& operands, const TypeInfo* result) {
  switch (kind) {
    case RoutineKind::procedure: return TypeRegistry::define({.class_name = "PROCEDURE", .generics = {&operands}});
    case RoutineKind::predicate: return TypeRegistry::define({.class_name = "PREDICATE", .generics = {&operands}});
    case RoutineKind::function: break;
  }
  return TypeRegistry::define({.class_name = "FUNCTION", .generics = {&operands, result}});
}
}  // namespace

Routine::Routine(RoutineKind kind, const TypeInfo& operand_type, const TypeInfo* result_type, Body body)
    : kind_(kind),
      operand_type_(&operand_type),
      result_type_(result_type),
      type_(&routine_type(kind, operand_type, result_type)),
      body_(std::move(body)) {}

}  // namespace cadenza::runtime
