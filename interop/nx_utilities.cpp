/*
 * Interns zero-terminated native copies of texts, copies text back out of native memory, and finds
 * the class that wraps an element type. That search has two stages: types with fixed wrappers are
 * matched by identity in a table, while other arrays, pointers and records are resolved by
 * composing a class name and looking it up in the type registry. The literal table is shared by
 * all threads under its own lock.
 */
#include "interop/nx_utilities.h"

#include <mutex>
#include <unordered_map>

#include "interop/nx_class.h"
#include "interop/nx_routine.h"
#include "interop/nx_va_list.h"
#include "interop/nx_void_pointer.h"
#include "interop/real_96.h"
#include "interop/wrappers.h"
#include "runtime/once.h"

namespace cadenza::interop {

namespace {

struct LiteralTable {
  std::mutex lock;  // held for one lookup and its insertion
  std::unordered_map<std::string, Ref<NX_INTEGER_8_ARRAY>> arrays;
};

LiteralTable& c_string_literals() {
  static runtime::ProcessOnce<LiteralTable*> once;
  return *once.get([](LiteralTable*& table) {
    table = new LiteralTable();  // kept for the run: interned texts are never freed
    table->arrays.reserve(16);
  });
}

struct Wrapped {
  const TypeInfo* element;
  const TypeInfo* pointer;
  const TypeInfo* array;  // null: no array class wraps the element
};

// The element types whose wrapper classes are fixed, in the order they are tested.
const std::vector<Wrapped>& fixed_wrappers() {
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
  // A type with a parameter of its own answers with that one; otherwise `base`, the NX_ARRAY or
  // NX_POINTER ancestor found by the caller, must have one.
  if (const TypeInfo* g = type.generic(0)) return *g;
  return *base.generic(0);
}

int32_t lookup_wrapper(const char* family, const TypeInfo& parameter) {
  // Both registrations must come before the lookup, which finds a class only by its full name:
  // family NX_CLASS_POINTER and parameter PD_CAD_MUSIC give "NX_CLASS_POINTER [PD_CAD_MUSIC]".
  register_fixed_element_wrappers();
  parameter.ensure_wrappers();
  return runtime::TypeRegistry::lookup(std::string(family) + " [" + parameter.name() + "]");
}

}  // namespace

Ref<NX_INTEGER_8_ARRAY> NX_UTILITIES::c_string_literal(const std::string& text) {
  LiteralTable& table = c_string_literals();
  // Taken before the search, so that two threads asking for the same new text cannot both miss and
  // make two arrays.
  std::lock_guard guard(table.lock);
  if (auto it = table.arrays.find(text); it != table.arrays.end()) return it->second;
  // One element more than the text has bytes, for the terminator: "abc" gets 4 elements, the loop
  // writes 0 to 2, and element 3 keeps its initial value.
  auto array = array_of_size<NX_INTEGER_8_ARRAY>(static_cast<int32_t>(text.size()) + 1);
  for (std::size_t i = 0; i < text.size(); ++i) array->set_i_th(static_cast<int8_t>(text[i]), static_cast<int32_t>(i));
  table.arrays.emplace(text, array);
  return array;
}

std::string NX_UTILITIES::string_from_c_pointer(const Ref<NX_POINTER>& p) {
  return std::string(static_cast<const char*>(runtime::non_null(p)->c_pointer()));
}

int32_t NX_UTILITIES::effective_type_id(bool for_pointer, const TypeInfo& element_type) {
  for (const Wrapped& w : fixed_wrappers()) {
    // Types are compared by address, so this relies on one TypeInfo object per type. An exact
    // match here wins over the ancestor tests below.
    if (w.element == &element_type) {
      const TypeInfo* wrapper = for_pointer ? w.pointer : w.array;
      if (wrapper) return wrapper->id();
      // Reached when an array is asked for and the entry has none, as for the root type; the tests
      // below then decide.
      break;
    }
  }
  if (const TypeInfo* array = element_type.ancestor_named("NX_ARRAY")) {
    // The wrapper is named after what the array holds, not after the array class itself.
    return lookup_wrapper(for_pointer ? "NX_ARRAY_POINTER" : "NX_ARRAY_ARRAY", first_generic(element_type, *array));
  }
  if (const TypeInfo* pointer = element_type.ancestor_named("NX_POINTER")) {
    return lookup_wrapper(for_pointer ? "NX_POINTER_POINTER" : "NX_POINTER_ARRAY", first_generic(element_type, *pointer));
  }
  if (element_type.conforms_to(NX_CLASS::static_type())) {
    // A record is itself the parameter, unlike the array and pointer cases above, which pass on
    // their element type.
    return lookup_wrapper(for_pointer ? "NX_CLASS_POINTER" : "NX_CLASS_ARRAY", element_type);
  }
  throw runtime::Exception("effective_type_id: " + element_type.name());
}

}  // namespace cadenza::interop
