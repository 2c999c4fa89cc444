#include "interop/nx_array.h"
#include "interop/nx_array_pointer.h"

namespace cadenza::interop {

int32_t first_dimension(const std::vector<int32_t>& dimensions) {
  if (dimensions.empty()) throw runtime::Exception("Array dimensions must hold at least one entry.");
  return dimensions.front();
}

void refuse_for_arrays() { throw runtime::Exception("Not possible for arrays."); }

void refuse_not_yet_implemented() { throw runtime::Exception("Not yet implemented."); }

}  // namespace cadenza::interop
