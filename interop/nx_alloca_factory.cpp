#include "interop/nx_alloca_factory.h"

namespace cadenza::interop {

Ref<NX_VOID_POINTER> NX_ALLOCA_FACTORY::alloca(int32_t n) {
  allocated_.reserve(allocated_.size() + 1);  // so that the append below cannot fail
  void* block = std::calloc(n < 1 ? 1 : static_cast<std::size_t>(n), 1);
  if (!block) throw runtime::Exception("No more memory");
  allocated_.emplace_back(block);
  return pointer_from<NX_VOID_POINTER>(block, n);
}

}  // namespace cadenza::interop
