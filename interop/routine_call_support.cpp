/*
 * Inspects type descriptors to find an operand's tuple type and the pointer class to create for
 * it.
 */
#include "interop/routine_call_support.h"

#include "interop/element_caches.h"
#include "interop/nx_pointer.h"
#include "interop/nx_utilities.h"

namespace cadenza::interop {

const TypeInfo* tuple_operand_of(const TypeInfo& operand_type) {
  const TypeInfo* first = operand_type.generic(0);
  return first && first->class_name() == "TUPLE" ? first : nullptr;
}

const TypeInfo* pointer_operand_class(const TypeInfo& type) {
  const TypeInfo* base = type.ancestor_named("NX_POINTER");
  // A pointer class without an element type also answers null, as there is nothing to look up.
  if (!base || !base->generic(0)) return nullptr;
  const TypeInfo* wrapper = runtime::TypeRegistry::by_id(pointer_wrapper_id(*base->generic(0)));
  return wrapper && wrapper->conforms_to(type) ? wrapper : &type;
}

}  // namespace cadenza::interop
