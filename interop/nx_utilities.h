#pragma once
// Helpers that every binding, record and engine module class inherits: interned native
// copies of texts, text from a native character pointer, and the class that wraps an
// element type.

#include <string>

#include "interop/basic_pointers.h"

namespace cadenza::interop {

class NX_UTILITIES {
 public:
  // The interned, zero-terminated native copy of `text`: one array per distinct text,
  // made on first use and kept for the run. Thread-safe.
  static Ref<NX_INTEGER_8_ARRAY> c_string_literal(const std::string& text);
  // The bytes at p's address up to the first zero byte. The address must not be null.
  static std::string string_from_c_pointer(const Ref<NX_POINTER>& p);
  // Type id of the class that wraps elements of `element_type`: a pointer class when
  // `for_pointer`, else an array class; -1 when the composite wrapper has no type. Defined
  // in wrappers.cpp, beside the registration of the wrappers it looks up.
  static int32_t effective_type_id(bool for_pointer, const TypeInfo& element_type);
};

}  // namespace cadenza::interop
