/*
 * Passes the character code to the C library, whose current locale decides the mapping.
 */
#include "bindings/natives/s_ctype_static.h"

#include <cctype>

namespace cadenza::bindings {

int32_t S_CTYPE_STATIC::toupper(int32_t c) { return std::toupper(c); }

}  // namespace cadenza::bindings
