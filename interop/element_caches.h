#pragma once
// The process-wide element caches: one 32-bit entry per element type id, -1 until the
// element type has been resolved once. Entries are written without a lock: two threads that
// resolve one type store the same value, and a reader sees -1 (and resolves again) or it.

#include <atomic>
#include <cstdint>

#include "runtime/type_info.h"

namespace cadenza::interop {

class ElementCache {
 public:
  static constexpr int32_t entries = 10000;

  ElementCache() {
    for (auto& e : table_) e.store(-1, std::memory_order_relaxed);
  }
  int32_t get(int32_t i) const { return table_[i].load(std::memory_order_relaxed); }
  void put(int32_t i, int32_t v) { table_[i].store(v, std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> table_[entries];
};

// Pointer-to-pointer element classes, by element type id.
ElementCache& element_type_ids();
// The pointer class that wraps `element`, resolved once per element type through
// element_type_ids; -1 when no class wraps it.
int32_t pointer_wrapper_id(const runtime::TypeInfo& element);
// Record sizes, by record type id.
ElementCache& element_sizes();
// Sub-array class (entry 2t) and its element size (entry 2t + 1), by element type id t.
ElementCache& element_type_pairs();

}  // namespace cadenza::interop
