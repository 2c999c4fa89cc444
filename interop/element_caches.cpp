#include "interop/element_caches.h"

#include "runtime/once.h"

namespace cadenza::interop {

namespace {
// Each cache is made by its own run-once function and kept for the run.
ElementCache& make_cache(runtime::RunOnce<ElementCache*>& once) {
  return *once.get([](ElementCache*& cache) { cache = new ElementCache(); });
}
}  // namespace

ElementCache& element_type_ids() {
  static runtime::RunOnce<ElementCache*> once;
  return make_cache(once);
}

ElementCache& element_sizes() {
  static runtime::RunOnce<ElementCache*> once;
  return make_cache(once);
}

ElementCache& element_type_pairs() {
  static runtime::RunOnce<ElementCache*> once;
  return make_cache(once);
}

}  // namespace cadenza::interop
