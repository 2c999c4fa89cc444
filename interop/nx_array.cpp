#include "interop/nx_array.h"
#include "interop/nx_array_pointer.h"

namespace cadenza::interop {

int32_t first_dimension(const std::vector<int32_t>& dimensions) {
  if (dimensions.empty()) throw runtime::Exception("Array dimensions must hold at least one entry.");
  return dimensions.front();
}

void refuse_for_arrays() { throw runtime::Exception("Not possible for arrays."); }

bool arrays_equal(const NX_POINTER& self, const NX_ARRAY& self_array, const Object& other) {
  const auto* p = dynamic_cast<const NX_POINTER*>(&other);
  if (p && p->c_pointer() == self.c_pointer()) return true;
  const auto* a = dynamic_cast<const NX_ARRAY*>(&other);
  if (!p || !a || !other.dynamic_type().conforms_to(array_type_over(self.element_type()))) return false;
  const int32_t n = self_array.total_count();
  if (a->total_count() != n || n == NX_POINTER::unknown_extent) return false;
  const std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(self.element_size());
  return bytes == 0 || std::memcmp(self.c_pointer(), p->c_pointer(), bytes) == 0;
}

void refuse_not_yet_implemented() { throw runtime::Exception("Not yet implemented."); }

}  // namespace cadenza::interop
