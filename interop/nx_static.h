#pragma once
// NX_STATIC: the cell of one module-level variable of an engine module. A module reaches
// each variable through a cell routine that makes the cell with its initial value on first
// use (a process-wide run-once function) and answers the same cell ever after.

#include <atomic>

#include "runtime/object.h"
#include "runtime/once.h"
#include "runtime/type_info.h"

namespace cadenza::interop {

using runtime::Object;
using runtime::Ref;

// Integer cell: `item` and `put` are plain 32-bit loads and stores. Shared state is
// guarded by its users (the engine's audio lock), not here.
template <class G>
class NX_STATIC final : public Object {
 public:
  static const runtime::TypeInfo& static_type() {
    static const runtime::TypeInfo& t = runtime::TypeRegistry::define(
        {.class_name = "NX_STATIC",
         .generics = {&runtime::type_of<G>()},
         .factory = &runtime::create_instance<NX_STATIC>});
    return t;
  }
  const runtime::TypeInfo& dynamic_type() const override { return static_type(); }

  G item() const { return item_.load(std::memory_order_relaxed); }
  void put(G v) { item_.store(v, std::memory_order_relaxed); }

 private:
  std::atomic<G> item_{};
};

// Reference cell: holds the object that stands for a C pointer, function pointer,
// structure or array; never null once its cell routine has made it. Reading and replacing
// the reference take a short spin lock so that a reader on one thread never sees an object
// that a writer on the other thread is releasing.
template <class T>
class NX_STATIC<Ref<T>> final : public Object {
 public:
  static const runtime::TypeInfo& static_type() {
    static const runtime::TypeInfo& t = runtime::TypeRegistry::define(
        {.class_name = "NX_STATIC",
         .generics = {&runtime::type_of<T>()},
         .factory = &runtime::create_instance<NX_STATIC>});
    return t;
  }
  const runtime::TypeInfo& dynamic_type() const override { return static_type(); }

  Ref<T> item() const {
    Guard g(busy_);
    return item_;
  }
  void put(Ref<T> v) {
    {
      Guard g(busy_);
      std::swap(item_, v);
    }
    // The previous object is released here, outside the lock.
  }

 private:
  struct Guard {
    explicit Guard(std::atomic_flag& f) : flag(f) {
      while (flag.test_and_set(std::memory_order_acquire)) flag.wait(true, std::memory_order_relaxed);
    }
    ~Guard() {
      flag.clear(std::memory_order_release);
      flag.notify_one();
    }
    std::atomic_flag& flag;
  };

  mutable std::atomic_flag busy_;
  Ref<T> item_;
};

// The body of a cell routine for an integer variable: the cell, made once with `initial`.
// A module's cell routine keeps its run-once function as a static runtime::ProcessOnce, so
// that the cell lives for the whole run.
template <class Once>
Ref<NX_STATIC<int32_t>> integer_cell(Once& once, int32_t initial) {
  return once.get([initial](Ref<NX_STATIC<int32_t>>& cell) {
    cell = runtime::make_ref<NX_STATIC<int32_t>>();
    if (initial != 0) cell->put(initial);
  });
}

// The body of a cell routine for a reference variable: the cell, made once, holding the
// object that `make_initial` makes.
template <class T, class Once, class Make>
Ref<NX_STATIC<Ref<T>>> reference_cell(Once& once, Make&& make_initial) {
  return once.get([&](Ref<NX_STATIC<Ref<T>>>& cell) {
    cell = runtime::make_ref<NX_STATIC<Ref<T>>>();
    cell->put(make_initial());
  });
}

}  // namespace cadenza::interop
