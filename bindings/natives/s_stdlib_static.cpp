/*
 * Allocates, resizes and frees C heap blocks, handing new ones out as pointer objects with their
 * extent.
 */
#include "bindings/natives/s_stdlib_static.h"

#include <cstdlib>

#include "bindings/natives/native_arguments.h"

namespace cadenza::bindings {

Ref<NX_VOID_POINTER> S_STDLIB_STATIC::malloc(int32_t n) {
  return interop::pointer_from<NX_VOID_POINTER>(std::malloc(static_cast<std::size_t>(n)), n);
}

// When resizing fails, the answer is over null and the old block stays allocated, so p is still
// needed to free it.
Ref<NX_VOID_POINTER> S_STDLIB_STATIC::realloc(const Ref<NX_POINTER>& p, int32_t n) {
  void* old = native::address(p);
  return interop::pointer_from<NX_VOID_POINTER>(std::realloc(old, static_cast<std::size_t>(n)), n);
}

void S_STDLIB_STATIC::free(const Ref<NX_POINTER>& p) { std::free(native::address(p)); }

void S_STDLIB_STATIC::c_free(void* p) { std::free(p); }

}  // namespace cadenza::bindings
