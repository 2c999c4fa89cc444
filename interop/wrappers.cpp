/*
 * Registers the composite wrapper classes of the fixed element types by calling their static_type
 * functions for that effect.
 */
#include "interop/wrappers.h"

#include <mutex>

#include "interop/nx_routine.h"
#include "interop/nx_va_list.h"
#include "interop/real_96.h"

namespace cadenza::interop {

void register_fixed_element_wrappers() {
  static std::once_flag once;
  // Concurrent callers wait here until the first has finished, so a name lookup afterwards finds
  // the full set.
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
    // The root type gets only the wrappers built on pointers to it.
    NX_POINTER_POINTER<Object>::static_type();
    NX_POINTER_ARRAY<Object>::static_type();
  });
}

}  // namespace cadenza::interop
