#include "interop/nx_alloca_factory.h"

#include <new>

namespace cadenza::interop {

Ref<NX_VOID_POINTER> NX_ALLOCA_FACTORY::alloca(int32_t n) {
  // Memory refused anywhere here, to the block or to the factory's own bookkeeping, raises
  // the one text of a refusal. A block already appended stays the factory's to free.
  try {
    allocated_.reserve(allocated_.size() + 1);  // so that the append below cannot fail
    void* block = std::calloc(n < 1 ? 1 : static_cast<std::size_t>(n), 1);
    if (!block) throw runtime::Exception("No more memory");
    allocated_.emplace_back(block);
    return pointer_from<NX_VOID_POINTER>(block, n);
  } catch (const std::bad_alloc&) {
    throw runtime::Exception("No more memory");
  }
}

}  // namespace cadenza::interop
