#pragma once
// The process-wide table from the native address of each of the system's closures to the
// routine object it runs. Entries are added when a closure is made and never removed.

#include "runtime/routine.h"

namespace cadenza::interop {

class RoutineRegistry {
 public:
  static constexpr std::size_t initial_capacity = 128;

  // The registry, made on first use.
  static RoutineRegistry& instance();

  // The routine object of an own closure's address, or null.
  runtime::Ref<runtime::Routine> find(void* address) const;
  void insert(void* address, runtime::Ref<runtime::Routine> routine);
  std::size_t size() const;

 private:
  RoutineRegistry();
  struct Table;
  Table* table_;
};

}  // namespace cadenza::interop
