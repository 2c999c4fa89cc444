#pragma once
// Pointer and array classes over the basic types.

#include "interop/nx_array.h"
#include "interop/nx_typed_pointer.h"

namespace cadenza::interop {

#define CADENZA_BASIC_POINTER_AND_ARRAY(KIND, G)                                              \
  class NX_##KIND##_POINTER : public NX_TYPED_POINTER<BasicElement<G>, NX_##KIND##_POINTER> { \
    CADENZA_OBJECT                                                                            \
  };                                                                                          \
  class NX_##KIND##_ARRAY final : public NX_ARRAY_OF<NX_##KIND##_POINTER> {                   \
    CADENZA_OBJECT                                                                            \
  };

// NATURAL_8 with uint8_t gives NX_NATURAL_8_POINTER and NX_NATURAL_8_ARRAY; KIND only forms the
// names, while G fixes the C++ element type.
CADENZA_BASIC_POINTER_AND_ARRAY(NATURAL_8, uint8_t)
CADENZA_BASIC_POINTER_AND_ARRAY(INTEGER_8, int8_t)
CADENZA_BASIC_POINTER_AND_ARRAY(NATURAL_16, uint16_t)
CADENZA_BASIC_POINTER_AND_ARRAY(INTEGER_16, int16_t)
CADENZA_BASIC_POINTER_AND_ARRAY(NATURAL_32, uint32_t)
CADENZA_BASIC_POINTER_AND_ARRAY(INTEGER_32, int32_t)
CADENZA_BASIC_POINTER_AND_ARRAY(NATURAL_64, uint64_t)
CADENZA_BASIC_POINTER_AND_ARRAY(INTEGER_64, int64_t)
CADENZA_BASIC_POINTER_AND_ARRAY(REAL_32, float)
CADENZA_BASIC_POINTER_AND_ARRAY(REAL_64, double)
CADENZA_BASIC_POINTER_AND_ARRAY(BOOLEAN, bool)

#undef CADENZA_BASIC_POINTER_AND_ARRAY

}  // namespace cadenza::interop
