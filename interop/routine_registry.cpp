/*
 * Maps native closure addresses to routine objects in one shared table, created on first use. Each
 * operation takes the table's lock, so threads may search and insert at once.
 */
#include "interop/routine_registry.h"

#include <mutex>
#include <unordered_map>

#include "runtime/once.h"

namespace cadenza::interop {

struct RoutineRegistry::Table {
  mutable std::mutex lock;  // held only for the table operation itself
  std::unordered_map<void*, runtime::Ref<runtime::Routine>> entries;
};

RoutineRegistry::RoutineRegistry() : table_(new Table()) { table_->entries.reserve(initial_capacity); }

RoutineRegistry& RoutineRegistry::instance() {
  static runtime::ProcessOnce<RoutineRegistry*> once;
  return *once.get([](RoutineRegistry*& r) { r = new RoutineRegistry(); });  // kept for the run
}

runtime::Ref<runtime::Routine> RoutineRegistry::find(void* address) const {
  std::lock_guard guard(table_->lock);
  auto it = table_->entries.find(address);
  // The reference is copied while the lock is still held, so the caller has its own.
  return it == table_->entries.end() ? nullptr : it->second;
}

void RoutineRegistry::insert(void* address, runtime::Ref<runtime::Routine> routine) {
  std::lock_guard guard(table_->lock);
  // emplace leaves an existing entry alone: the first routine inserted for an address stays.
  table_->entries.emplace(address, std::move(routine));
}

std::size_t RoutineRegistry::size() const {
  std::lock_guard guard(table_->lock);
  return table_->entries.size();
}

}  // namespace cadenza::interop
