#pragma once
// Type questions shared by the call and callback paths of NX_ROUTINE.

#include "runtime/type_info.h"

namespace cadenza::interop {

// The tuple type T when the operands' first item is itself a tuple type (a routine that
// takes a variadic function's fixed arguments as one tuple); else null.
const runtime::TypeInfo* tuple_operand_of(const runtime::TypeInfo& operand_type);

// For an operand declared as a typed pointer class: the class to make for it, the one that
// wraps the declared class's element type (so that an argument given as NX_VOID_POINTER
// reaches an NX_NATURAL_8_POINTER operand as one). Where that wrapper would not conform to
// the declared class (an NX_ROUTINE operand), the declared class itself. Null when `type`
// is not a pointer class.
const runtime::TypeInfo* pointer_operand_class(const runtime::TypeInfo& type);

}  // namespace cadenza::interop
