/*
 * Runs the C string and memory routines on the addresses of pointer objects. The pointers answered
 * refer to the caller's own memory, not to new blocks.
 */
#include "bindings/natives/s_string_static.h"

#include <cstring>

#include "bindings/natives/native_arguments.h"

namespace cadenza::bindings {

using interop::pointer_from;

// The terminator counts as part of the string, so a c of 0 finds the end.
Ref<NX_INTEGER_8_POINTER> S_STRING_STATIC::strrchr(const Ref<NX_POINTER>& s, int32_t c) {
  return pointer_from<NX_INTEGER_8_POINTER>(const_cast<char*>(std::strrchr(native::text(s), c)));
}

int32_t S_STRING_STATIC::strncmp(const Ref<NX_POINTER>& a, const Ref<NX_POINTER>& b, int32_t n) {
  return std::strncmp(native::text(a), native::text(b), static_cast<std::size_t>(n));
}

int32_t S_STRING_STATIC::strcmp(const Ref<NX_POINTER>& a, const Ref<NX_POINTER>& b) {
  return std::strcmp(native::text(a), native::text(b));
}

// The two ranges must not overlap. The answer is made without the extent n.
Ref<NX_VOID_POINTER> S_STRING_STATIC::memcpy(const Ref<NX_POINTER>& dst, const Ref<NX_POINTER>& src, int32_t n) {
  void* to = native::address(dst);
  const void* from = native::address(src);
  return pointer_from<NX_VOID_POINTER>(std::memcpy(to, from, static_cast<std::size_t>(n)));
}

// Only the low byte of value is stored: 0x101 fills with 0x01.
Ref<NX_VOID_POINTER> S_STRING_STATIC::memset(const Ref<NX_POINTER>& p, int32_t value, int32_t n) {
  return pointer_from<NX_VOID_POINTER>(std::memset(native::address(p), value, static_cast<std::size_t>(n)));
}

}  // namespace cadenza::bindings
