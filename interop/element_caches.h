#pragma once
// The process-wide element caches: one 32-bit entry per element type id, -1 until the
// element type has been resolved once. Entries are written without a lock: two threads that
// resolve one type store the same value, and a reader sees -1 (and resolves again) or it.

#include <atomic>
#include <cstdint>
#include <utility>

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

  // The pair of entries i and i + 1; the first is -1 while the pair is unresolved. The
  // first entry is published last (release) and read first (acquire), so that a reader
  // that sees it set also sees the second entry that was stored with it.
  std::pair<int32_t, int32_t> get_pair(int32_t i) const {
    const int32_t first = table_[i].load(std::memory_order_acquire);
    return {first, table_[i + 1].load(std::memory_order_relaxed)};
  }
  void put_pair(int32_t i, int32_t first, int32_t second) {
    table_[i + 1].store(second, std::memory_order_relaxed);
    table_[i].store(first, std::memory_order_release);
  }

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
