/*
 * Creates the element caches on first use and looks up pointer classes through one of them. Each
 * accessor has its own run-once object, so the three tables stay separate.
 */
#include "interop/element_caches.h"

#include "interop/nx_utilities.h"
#include "runtime/once.h"

namespace cadenza::interop {

namespace {
// Each cache is made by its own run-once function and kept for the run.
ElementCache& make_cache(runtime::ProcessOnce<ElementCache*>& once) {
  return *once.get([](ElementCache*& cache) { cache = new ElementCache(); });
}
}  // namespace

ElementCache& element_type_ids() {
  static runtime::ProcessOnce<ElementCache*> once;
  return make_cache(once);
}

int32_t pointer_wrapper_id(const runtime::TypeInfo& element) {
  int32_t id = element_type_ids().get(element.id());
  // -1 is also the answer for an element that no class wraps, so such a type is resolved again on
  // each call.
  if (id == -1) {
    id = NX_UTILITIES::effective_type_id(true, element);
    element_type_ids().put(element.id(), id);
  }
  return id;
}

ElementCache& element_sizes() {
  static runtime::ProcessOnce<ElementCache*> once;
  return make_cache(once);
}

ElementCache& element_type_pairs() {
  static runtime::ProcessOnce<ElementCache*> once;
  return make_cache(once);
}

}  // namespace cadenza::interop
