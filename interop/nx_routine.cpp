#include "interop/nx_routine.h"

#include "interop/class_types.h"
#include "interop/routine_registry.h"

namespace cadenza::interop {

const TypeInfo& NX_ROUTINE::static_type() {
  static const TypeInfo& t = define_pointer_class<NX_ROUTINE>("NX_ROUTINE", runtime::any_type());
  return t;
}

CADENZA_DEFINE_POINTER_CLASS(NX_ROUTINE_POINTER, NX_ROUTINE)
CADENZA_DEFINE_ARRAY_CLASS(NX_ROUTINE_ARRAY, NX_ROUTINE, NX_ROUTINE_POINTER)

void NX_ROUTINE::make_from_pointer(void* p) { c_pointer_ = p; }

void NX_ROUTINE::make_from_other(const Ref<NX_POINTER>& other) {
  NX_POINTER::make_from_other(other);
  const auto* r = dynamic_cast<const NX_ROUTINE*>(other.get());
  held_routine_ = r ? r->routine() : nullptr;
  callback_inner_type_.store(nullptr, std::memory_order_relaxed);  // widened for the routine it replaces
  // Stored last, with release order, so a thread that acquires the new pointer also sees the two
  // members set before it. A null here sends the next resolve_routine to the registry.
  routine_.store(held_routine_.get(), std::memory_order_release);
}

Routine* NX_ROUTINE::resolve_routine() {
  Routine* r = routine_.load(std::memory_order_acquire);
  if (!r && foreign_address_.load(std::memory_order_relaxed) != c_pointer_) {
    r = RoutineRegistry::instance().find(c_pointer_).get();  // the registry keeps it
    if (r) {
      routine_.store(r, std::memory_order_release);
    } else {
      foreign_address_.store(c_pointer_, std::memory_order_relaxed);
    }
  }
  return r;
}

// Does no registry search: it throws until make_from_other or resolve_routine has set routine_.
Routine& NX_ROUTINE::own_routine() const {
  Routine* r = routine_.load(std::memory_order_acquire);
  if (!r) throw runtime::NullReferenceException();
  return *r;
}

// Must not return, since the operations below that call it have no return statement.
void NX_ROUTINE::refuse(const char* operation) const {
  throw runtime::Exception(dynamic_type().class_name() + "." + operation + " (from NX_POINTER) not yet implemented");
}

void NX_ROUTINE::raise(const char* operation, const std::string& type_name) const {
  throw runtime::Exception(dynamic_type().class_name() + "." + operation + ": " + type_name);
}

int32_t NX_ROUTINE::element_size() const { refuse("element_size"); }
Ref<Object> NX_ROUTINE::i_th(int32_t) const { refuse("i_th"); }
void NX_ROUTINE::set_i_th(const Ref<Object>&, int32_t) const { refuse("set_i_th"); }
Ref<Object> NX_ROUTINE::item() const { refuse("item"); }
void NX_ROUTINE::set_item(const Ref<Object>&) const { refuse("set_item"); }
Ref<NX_ROUTINE> NX_ROUTINE::plus(int32_t) const { refuse("plus"); }

Ref<NX_ROUTINE> RoutineElement::load(const void* at) {
  void* address;
  std::memcpy(&address, at, sizeof address);
  return pointer_from<NX_ROUTINE>(address);
}

// Only the address goes into the slot; a wrapper loaded from it later has to find its Routine
// through the registry.
void RoutineElement::store(void* at, const Ref<NX_ROUTINE>& v) {
  void* address = runtime::non_null(v)->c_pointer();
  std::memcpy(at, &address, sizeof address);
}

}  // namespace cadenza::interop
