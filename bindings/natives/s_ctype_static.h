#pragma once
// Binding of the C library's character classes (ctype.h).

#include <cstdint>

#include "interop/nx_utilities.h"

namespace cadenza::bindings {

class S_CTYPE_STATIC : public virtual interop::NX_UTILITIES {
 public:
  int32_t toupper(int32_t c);
};

}  // namespace cadenza::bindings
