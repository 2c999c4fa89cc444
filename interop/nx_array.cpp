#include "interop/nx_array.h"

namespace cadenza::interop {

int32_t first_dimension(const std::vector<int32_t>& dimensions) {
  if (dimensions.empty()) throw runtime::Exception("Array dimensions must hold at least one entry.");
  return dimensions.front();
}

bool arrays_equal(const NX_POINTER& self, const NX_ARRAY& self_array, const Object& other) {
  const auto* p = dynamic_cast<const NX_POINTER*>(&other);
  // One address is enough, whatever the counts or element types.
  if (p && p->c_pointer() == self.c_pointer()) return true;
  const auto* a = dynamic_cast<const NX_ARRAY*>(&other);
  const TypeInfo* own_array_type = self.dynamic_type().ancestor_named("NX_ARRAY");  // NX_ARRAY [G]
  if (!p || !a || !own_array_type || !other.dynamic_type().conforms_to(*own_array_type)) return false;
  const int32_t n = self_array.total_count();
  if (a->total_count() != n || n == NX_POINTER::unknown_extent) return false;
  const std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(self.element_size());
  // Three 4-byte elements compare 12 bytes. Zero bytes count as equal without memcmp, which needs
  // valid addresses even for length 0. Bytes decide, so the floats 0.0 and -0.0 differ.
  return bytes == 0 || std::memcmp(self.c_pointer(), p->c_pointer(), bytes) == 0;
}

}  // namespace cadenza::interop
