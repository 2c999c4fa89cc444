// Own function pointers: libffi raw closures over routine objects, and the way back from a
// native call into the routine object.

#include <cstring>
#include <vector>

#include "interop/kept_view.h"
#include "interop/nx_class.h"
#include "interop/nx_routine.h"
#include "interop/nx_va_list.h"
#include "interop/routine_call_support.h"
#include "interop/routine_registry.h"
#include "runtime/native_heap.h"
#include "runtime/threads.h"

namespace cadenza::interop {

using runtime::keep_for_run;
using runtime::Kind;
using runtime::RoutineKind;
using runtime::Value;

namespace {

// The closure's user data: the entry of `callback` and the NX_ROUTINE itself. It keeps the
// NX_ROUTINE, and through it the routine object, alive for the whole run.
struct ClosureData {
  void (*callback)(NX_ROUTINE& self, void* result, void* raw_args);
  Ref<NX_ROUTINE> routine;
};

// libffi's return type of a basic result kind, or null.
ffi_type* basic_return_type(Kind kind) {
  // BOOLEAN has no case because create_c_function_pointer gives a predicate its return type before
  // asking here.
  switch (kind) {
    case Kind::INTEGER_8: return &ffi_type_sint8;
    case Kind::INTEGER_16: return &ffi_type_sint16;
    case Kind::INTEGER_32: return &ffi_type_sint32;
    case Kind::INTEGER_64: return &ffi_type_sint64;
    case Kind::NATURAL_8: return &ffi_type_uint8;
    case Kind::NATURAL_16: return &ffi_type_uint16;
    case Kind::NATURAL_32: return &ffi_type_uint32;
    case Kind::NATURAL_64: return &ffi_type_uint64;
    case Kind::REAL_32: return &ffi_type_float;
    case Kind::REAL_64: return &ffi_type_double;
    default: return nullptr;
  }
}

// Whether the pointer object that a slot kept from the last call may be moved to this
// call's address: one of the operand's class that nothing else holds. An NX_ROUTINE is
// never moved: it keeps the routine object that its first call found, so a moved one
// would go on running its old function.
bool is_movable(const Ref<Object>& kept, const TypeInfo& wrapper) {
  return held_only_by(kept) && &kept->dynamic_type() == &wrapper && !dynamic_cast<const NX_ROUTINE*>(kept.get());
}

// Copies bytes instead of dereferencing, so the address needs no alignment.
template <class T>
T read_at(const unsigned char* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

}  // namespace

// The order matters: create_c_function_pointer reads the routine through own_routine, so routine_
// is set first, and the registry needs the finished address, so it comes last. The entry lets
// another NX_ROUTINE made from the same address find the routine object again.
void NX_ROUTINE::make(const Ref<Routine>& r) {
  held_routine_ = runtime::non_null(r);
  callback_inner_type_.store(nullptr, std::memory_order_relaxed);  // widened for the routine it replaces
  routine_.store(r.get(), std::memory_order_release);
  c_pointer_ = create_c_function_pointer();
  RoutineRegistry::instance().insert(c_pointer_, r);
}

void* NX_ROUTINE::create_c_function_pointer() {
  const Routine& routine = own_routine();
  // A procedure keeps this void type. Results that are neither basic, a record nor a pointer are
  // refused below, before any closure exists.
  ffi_type* return_type = &ffi_type_void;
  if (routine.kind() == RoutineKind::predicate) {
    return_type = &ffi_type_sint8;
  } else if (routine.kind() == RoutineKind::function) {
    const TypeInfo& result = *routine.result_type();
    return_type = basic_return_type(result.kind());
    if (!return_type && result.kind() == Kind::REFERENCE) {
      if (result.conforms_to(NX_CLASS::static_type())) {
        // The size is asked of an instance made just for this. The type record is kept because the
        // closure's cif points at it for as long as native code may call.
        return_type = new_struct_type(runtime::ref_cast<NX_CLASS>(result.create())->size());
        keep_for_run(return_type);
      } else if (result.conforms_to(NX_POINTER::static_type())) {
        return_type = &ffi_type_pointer;
      }
    }
    if (!return_type) raise("create_c_function_pointer", result.name());
  }
  auto* data = new ClosureData{[](NX_ROUTINE& self, void* result, void* raw) { self.callback(result, raw); },
                               runtime::ref_from_this(this)};
  keep_for_run(data);
  return c_create_closure(data, return_type);
}

void* NX_ROUTINE::c_create_closure(void* user_data, ffi_type* return_type) {
  // The closure refers to this cif on each call, so it cannot live on the stack.
  auto* cif = static_cast<ffi_cif*>(runtime::malloc_or_fatal(sizeof(ffi_cif)));
  keep_for_run(cif);
  void* code = nullptr;
  // Two addresses come back: `closure` is the writable view used for preparation, and `code` is
  // the executable entry that native callers get. They may differ.
  auto* closure = static_cast<ffi_raw_closure*>(ffi_closure_alloc(64, &code));
  if (!closure) runtime::fatal("ffi_closure_alloc failed");
  // No arguments are declared, although the routine may take some. A raw closure passes on the
  // stack argument area as it is, and callback walks it by the operand types, so only the return
  // type matters here.
  if (ffi_prep_cif(cif, FFI_SYSV, 0, return_type, nullptr) != FFI_OK) runtime::fatal("ffi_prep_cif failed");
  if (ffi_prep_raw_closure_loc(closure, cif, &NX_ROUTINE::c_closure_handler, user_data, code) != FFI_OK)
    runtime::fatal("ffi_prep_raw_closure_loc failed");
  return code;
}

void NX_ROUTINE::c_closure_handler(ffi_cif*, void* result, ffi_raw* args, void* user_data) {
  // The caller may be a thread the runtime has not met, so it is attached before the switch to
  // managed mode.
  runtime::attach_native_thread();
  runtime::ManagedModeScope managed;
  auto* data = static_cast<ClosureData*>(user_data);
  // Nothing may unwind through the native caller's frames.
  try {
    data->callback(*data->routine, result, args);
  } catch (const std::exception& e) {
    runtime::fatal(e.what());
  } catch (...) {
    runtime::fatal("An unknown exception left a native callback.");
  }
}

Ref<Tuple> NX_ROUTINE::take_operands(const TypeInfo& operand_type) {
  Ref<Tuple> kept(kept_operands_.exchange(nullptr, std::memory_order_acquire));
  if (kept) kept->release();  // the reference the slot held is now `kept`'s
  if (held_only_by(kept) && &kept->dynamic_type() == &operand_type) return kept;
  return runtime::make_ref<Tuple>(operand_type);
}

void NX_ROUTINE::keep_operands(Ref<Tuple> operands) {
  // Views of a record passed by value point into the caller's frame, which is gone.
  for (int32_t i = 1; i <= operands->count(); ++i) {
    Value& slot = operands->item(i);
    if (slot.reference && !dynamic_cast<NX_POINTER*>(slot.reference.get())) slot.reference = nullptr;
  }
  Tuple* none = nullptr;
  if (kept_operands_.compare_exchange_strong(none, operands.get(), std::memory_order_acq_rel)) operands.detach();
}

void NX_ROUTINE::callback(void* result, void* raw_args) {
  const Routine& routine = own_routine();
  const TypeInfo& operand_type = routine.operand_type();
  const TypeInfo* tuple_operand = tuple_operand_of(operand_type);
  const bool tuple_form = tuple_operand != nullptr;
  // The operands of the usual form are filled into the tuple of the last call, whose pointer
  // objects (but NX_ROUTINE ones) are moved to the new addresses while nothing else holds them.
  auto operands = tuple_form ? runtime::make_ref<Tuple>(operand_type) : take_operands(operand_type);
  Tuple* filled = operands.get();
  if (tuple_form) {
    const TypeInfo* inner_type = callback_inner_type_.load(std::memory_order_acquire);
    if (!inner_type) {
      std::vector<const TypeInfo*> items = tuple_operand->generics();
      items.push_back(&NX_VA_LIST::static_type());
      inner_type = &runtime::tuple_type(items);
      callback_inner_type_.store(inner_type, std::memory_order_release);
    }
    auto inner = runtime::make_ref<Tuple>(*inner_type);
    operands->item(1) = Value::of(inner);
    filled = inner.get();
  }

  const auto* raw = static_cast<const unsigned char*>(raw_args);
  int32_t offset = 0;
  for (int32_t i = 1; i <= filled->count(); ++i) {
    Value& slot = filled->item(i);
    const unsigned char* at = raw + offset;
    // A basic operand is read in its own width and takes whole 4-byte slots; POINTER and
    // CHARACTER_32 slots go the way of references.
    if (slot.kind != Kind::REFERENCE && slot.kind != Kind::POINTER && slot.kind != Kind::CHARACTER_32) {
      const int32_t width = runtime::kind_width(slot.kind);
      std::memcpy(slot.storage, at, static_cast<std::size_t>(width));
      offset += width < 4 ? 4 : width;
      continue;
    }
    const TypeInfo& type = filled->item_type(i);
    if (tuple_form && i == filled->count()) {
      auto list = runtime::make_ref<NX_VA_LIST>();
      list->set_direct_c_pointer(const_cast<unsigned char*>(at));
      slot.reference = list;
      break;
    }
    if (const TypeInfo* wrapper = pointer_operand_class(type)) {
      if (!is_movable(slot.reference, *wrapper)) slot.reference = wrapper->create();
      static_cast<NX_POINTER&>(*slot.reference).make_from_pointer(read_at<void*>(at));
      offset += 4;
    } else if (type.conforms_to(NX_CLASS::static_type())) {
      auto record = runtime::ref_cast<NX_CLASS>(type.create());
      record->make_from_pointer(const_cast<unsigned char*>(at));
      slot.reference = record;
      // A C caller gives a structure passed by value whole 4-byte stack slots.
      offset += (record->size() + 3) & ~3;
    } else if (&type == &NX_VA_LIST::static_type()) {
      auto list = runtime::make_ref<NX_VA_LIST>();
      list->set_direct_c_pointer(read_at<void*>(at));
      slot.reference = list;
      offset += 4;
    } else {
      raise("callback", type.name());
    }
  }

  Value answer = routine.run(*operands);
  if (!tuple_form) keep_operands(std::move(operands));
  if (!routine.is_function()) return;
  switch (answer.kind) {
    case Kind::BOOLEAN: *static_cast<unsigned char*>(result) = answer.as<bool>() ? 1 : 0; return;
    case Kind::INTEGER_8:
    case Kind::NATURAL_8:
    case Kind::INTEGER_16:
    case Kind::NATURAL_16:
    case Kind::INTEGER_32:
    case Kind::NATURAL_32:
    case Kind::INTEGER_64:
    case Kind::NATURAL_64:
    case Kind::REAL_32:
    case Kind::REAL_64:
      std::memcpy(result, answer.storage, static_cast<std::size_t>(runtime::kind_width(answer.kind)));
      return;
    case Kind::REFERENCE:
      if (!answer.reference) throw runtime::NullReferenceException();
      if (auto* p = dynamic_cast<NX_POINTER*>(answer.reference.get())) {
        void* address = p->c_pointer();
        std::memcpy(result, &address, sizeof address);
        return;
      }
      raise("create_c_function_pointer", answer.reference->dynamic_type().name());
    default: raise("create_c_function_pointer", runtime::basic_type(answer.kind).name());
  }
}

}  // namespace cadenza::interop
