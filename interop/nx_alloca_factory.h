#pragma once
// NX_ALLOCA_FACTORY: scoped native allocation, the system's form of C's alloca. A factory
// is a local of the routine that allocates with it; its blocks stay valid until the factory
// goes out of scope, when they are freed.

#include <cstdlib>
#include <memory>
#include <vector>

#include "interop/nx_void_pointer.h"
#include "runtime/native_heap.h"

// glibc's <stdlib.h> defines alloca as a macro for the compiler's builtin; the system's
// own alloca is the factory's routine below.
#undef alloca

namespace cadenza::interop {

class NX_ALLOCA_FACTORY {
 public:
  NX_ALLOCA_FACTORY() { make_default(); }
  NX_ALLOCA_FACTORY(const NX_ALLOCA_FACTORY&) = delete;
  NX_ALLOCA_FACTORY& operator=(const NX_ALLOCA_FACTORY&) = delete;

  void make_default() { allocated_.clear(); }

  // A pointer over a fresh zero-filled block of n bytes (one byte when n is below 1), with
  // byte_count n. Raises "No more memory" when the heap refuses.
  Ref<NX_VOID_POINTER> alloca(int32_t n);

  std::size_t block_count() const { return allocated_.size(); }

 private:
  std::vector<std::unique_ptr<void, runtime::FreeWithC>> allocated_;
};

}  // namespace cadenza::interop
