/*
 * Finds the class that wraps a given element type. Basic and other fixed elements are answered
 * from a table of type addresses. Arrays, pointers and records are answered by building the
 * wrapper's registered name and looking it up, which works only once that wrapper has been
 * registered. For this reason each such lookup first triggers the registrations it depends on.
 */
#include "interop/wrappers.h"

#include <mutex>
#include <vector>

#include "interop/nx_class.h"
#include "interop/nx_routine.h"
#include "interop/nx_utilities.h"
#include "interop/nx_va_list.h"
#include "interop/nx_void_pointer.h"
#include "interop/real_96.h"

namespace cadenza::interop {

namespace {

struct Wrapped {
  const TypeInfo* element;
  const TypeInfo* pointer;
  const TypeInfo* array;  // null: no array class wraps the element
};

// The element types whose wrapper classes are fixed, in the order they are tested.
const std::vector<Wrapped>& fixed_wrappers() {
  // Built on the first call, which also runs static_type of every class listed and so defines
  // them.
  static const std::vector<Wrapped> table = {
      {&runtime::any_type(), &NX_VOID_POINTER::static_type(), nullptr},
      {&runtime::type_of<int8_t>(), &NX_INTEGER_8_POINTER::static_type(), &NX_INTEGER_8_ARRAY::static_type()},
      {&runtime::type_of<int16_t>(), &NX_INTEGER_16_POINTER::static_type(), &NX_INTEGER_16_ARRAY::static_type()},
      {&runtime::type_of<int32_t>(), &NX_INTEGER_32_POINTER::static_type(), &NX_INTEGER_32_ARRAY::static_type()},
      {&runtime::type_of<int64_t>(), &NX_INTEGER_64_POINTER::static_type(), &NX_INTEGER_64_ARRAY::static_type()},
      {&runtime::type_of<uint8_t>(), &NX_NATURAL_8_POINTER::static_type(), &NX_NATURAL_8_ARRAY::static_type()},
      {&runtime::type_of<uint16_t>(), &NX_NATURAL_16_POINTER::static_type(), &NX_NATURAL_16_ARRAY::static_type()},
      {&runtime::type_of<uint32_t>(), &NX_NATURAL_32_POINTER::static_type(), &NX_NATURAL_32_ARRAY::static_type()},
      {&runtime::type_of<uint64_t>(), &NX_NATURAL_64_POINTER::static_type(), &NX_NATURAL_64_ARRAY::static_type()},
      {&runtime::type_of<float>(), &NX_REAL_32_POINTER::static_type(), &NX_REAL_32_ARRAY::static_type()},
      {&runtime::type_of<double>(), &NX_REAL_64_POINTER::static_type(), &NX_REAL_64_ARRAY::static_type()},
      {&REAL_96::static_type(), &NX_REAL_96_POINTER::static_type(), &NX_REAL_96_ARRAY::static_type()},
      {&NX_ROUTINE::static_type(), &NX_ROUTINE_POINTER::static_type(), &NX_ROUTINE_ARRAY::static_type()},
      {&NX_VA_LIST::static_type(), &NX_VA_LIST_POINTER::static_type(), &NX_VA_LIST_ARRAY::static_type()},
  };
  return table;
}

// The generic parameter that a composite wrapper is named after: the type's own first
// one, or for a class like NX_INTEGER_8_POINTER the one of its NX_POINTER or NX_ARRAY base.
const TypeInfo& first_generic(const TypeInfo& type, const TypeInfo& base) {
  // A generic class answers with its own parameter. NX_INTEGER_8_POINTER has none of its own, so
  // its base supplies the 8-bit integer type.
  if (const TypeInfo* g = type.generic(0)) return *g;
  return *base.generic(0);
}

// Both registrations must come before the lookup, because a wrapper that is not yet registered
// cannot be found by name. The name is the family, a space and the parameter in brackets, as in
// "NX_ARRAY_POINTER [...]" for a pointer to an array.
int32_t lookup_wrapper(const char* family, const TypeInfo& parameter) {
  register_fixed_element_wrappers();
  parameter.ensure_wrappers();
  return runtime::TypeRegistry::lookup(std::string(family) + " [" + parameter.name() + "]");
}

}  // namespace

void register_fixed_element_wrappers() {
  // Every lookup comes through here, so later calls must cost little; threads that arrive during
  // the first one wait until all the classes are registered.
  static std::once_flag once;
  std::call_once(once, [] {
    register_element_wrappers<int8_t>();
    register_element_wrappers<int16_t>();
    register_element_wrappers<int32_t>();
    register_element_wrappers<int64_t>();
    register_element_wrappers<uint8_t>();
    register_element_wrappers<uint16_t>();
    register_element_wrappers<uint32_t>();
    register_element_wrappers<uint64_t>();
    register_element_wrappers<float>();
    register_element_wrappers<double>();
    register_element_wrappers<REAL_96>();
    register_element_wrappers<NX_ROUTINE>();
    register_element_wrappers<NX_VA_LIST>();
    // The root type gets the two pointer families only, not the array ones.
    NX_POINTER_POINTER<Object>::static_type();
    NX_POINTER_ARRAY<Object>::static_type();
  });
}

int32_t NX_UTILITIES::effective_type_id(bool for_pointer, const TypeInfo& element_type) {
  for (const Wrapped& w : fixed_wrappers()) {
    // Types are compared by address, so a descendant of a listed type does not match its row.
    if (w.element == &element_type) {
      const TypeInfo* wrapper = for_pointer ? w.pointer : w.array;
      if (wrapper) return wrapper->id();
      // Only the root type's row has a null array; a request for an array of it goes on to the
      // tests below.
      break;
    }
  }
  if (const TypeInfo* array = element_type.ancestor_named("NX_ARRAY")) {
    return lookup_wrapper(for_pointer ? "NX_ARRAY_POINTER" : "NX_ARRAY_ARRAY", first_generic(element_type, *array));
  }
  if (const TypeInfo* pointer = element_type.ancestor_named("NX_POINTER")) {
    return lookup_wrapper(for_pointer ? "NX_POINTER_POINTER" : "NX_POINTER_ARRAY",
                          first_generic(element_type, *pointer));
  }
  // A record wrapper is named after the record type itself, not after a generic parameter as in
  // the two cases above.
  if (element_type.conforms_to(NX_CLASS::static_type())) {
    return lookup_wrapper(for_pointer ? "NX_CLASS_POINTER" : "NX_CLASS_ARRAY", element_type);
  }
  // Reached by an element type that no row answers and that is not an array, pointer or record
  // class.
  throw runtime::Exception("effective_type_id: " + element_type.name());
}

}  // namespace cadenza::interop
