#include "interop/routine_call_support.h"

#include <optional>
#include <unordered_map>

#include "interop/element_caches.h"
#include "interop/nx_pointer.h"
#include "interop/nx_utilities.h"

namespace cadenza::interop {

const TypeInfo* tuple_operand_of(const TypeInfo& operand_type) {
  const TypeInfo* first = operand_type.generic(0);
  return first && first->class_name() == "TUPLE" ? first : nullptr;
}

namespace {

// The answer of pointer_operand_class, found from the type's ancestors and the element
// caches; nullopt while the wrapper class is not yet registered, an answer that may change.
std::optional<const TypeInfo*> find_pointer_operand_class(const TypeInfo& type) {
  const TypeInfo* base = type.ancestor_named("NX_POINTER");
  if (!base || !base->generic(0)) return nullptr;
  const TypeInfo* wrapper = runtime::TypeRegistry::by_id(pointer_wrapper_id(*base->generic(0)));
  if (!wrapper) return std::nullopt;
  return wrapper->conforms_to(type) ? wrapper : &type;
}

}  // namespace

const TypeInfo* pointer_operand_class(const TypeInfo& type) {
  // Asked for every pointer operand of every call into a routine object (each audio buffer
  // among them); types live for the run, so each thread keeps the answers it found.
  thread_local std::unordered_map<const TypeInfo*, const TypeInfo*> found;
  if (auto kept = found.find(&type); kept != found.end()) return kept->second;
  const std::optional<const TypeInfo*> answer = find_pointer_operand_class(type);
  if (!answer) return &type;
  found.emplace(&type, *answer);
  return *answer;
}

}  // namespace cadenza::interop
