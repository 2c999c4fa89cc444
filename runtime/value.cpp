/*
 * Answers a kind's byte width from one switch, with POINTER fixed at 4 whatever the build.
 */
#include "runtime/value.h"

namespace cadenza::runtime {

int32_t kind_width(Kind kind) {
  switch (kind) {
    case Kind::BOOLEAN:
    case Kind::CHARACTER_8:
    case Kind::INTEGER_8:
    case Kind::NATURAL_8: return 1;
    case Kind::INTEGER_16:
    case Kind::NATURAL_16: return 2;
    case Kind::CHARACTER_32:
    case Kind::INTEGER_32:
    case Kind::NATURAL_32:
    case Kind::REAL_32:
    case Kind::POINTER: return 4;
    case Kind::INTEGER_64:
    case Kind::NATURAL_64:
    case Kind::REAL_64: return 8;
    // Leaves the switch for the final 0, which a number outside the enumerators reaches too.
    case Kind::REFERENCE: break;
  }
  return 0;
}

}  // namespace cadenza::runtime
