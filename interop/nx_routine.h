#pragma once
// NX_ROUTINE: a native function pointer. Its address is the entry of a foreign native
// function, called through libffi with an argument tuple, or of one of the system's own
// closures over a routine object, which a call from inside the system runs directly.
// A function has no elements, so every element operation is refused.

#include <ffi.h>

#include <atomic>

#include "interop/nx_array.h"
#include "interop/nx_typed_pointer.h"
#include "runtime/routine.h"

namespace cadenza::interop {

using runtime::Routine;
using runtime::Tuple;

class NX_VOID_POINTER;

class NX_ROUTINE : public NX_POINTER {
 public:
  CADENZA_OBJECT

  NX_ROUTINE() = default;
  ~NX_ROUTINE() override;

  // A foreign function pointer: the address only; `routine` stays null and byte_count 0.
  // An object that has found its routine keeps it (it is found once and never reset), so
  // an operand object is made anew rather than moved by this.
  void make_from_pointer(void* p) override;
  // The address and extent of `other`; its routine object when it is an NX_ROUTINE.
  void make_from_other(const Ref<NX_POINTER>& other) override;
  // An own function pointer: a new native closure that runs `r`, entered in the registry.
  void make(const Ref<Routine>& r);

  // The routine object this pointer stands for; null for a foreign function.
  Ref<Routine> routine() const { return Ref<Routine>(routine_.load(std::memory_order_acquire)); }

  // Calls with one tuple item per native argument, in order, with no result, a 32-bit
  // integer result or an address result. The address is not tested for null.
  void call(const Ref<Tuple>& args);
  int32_t integer_32_item(const Ref<Tuple>& args);
  Ref<NX_POINTER> pointer_item(const Ref<Tuple>& args);

  // The operands for running `routine` directly with `args`.
  Ref<Tuple> create_args(const Ref<Tuple>& args) const;
  // The foreign call: `result` receives the value of `return_type` (null for none).
  void ffi_execute(const Ref<Tuple>& args, ffi_type* return_type, void* result) const;
  // The libffi part of a foreign call with a call description of its own; `types` and
  // `values` stay the caller's.
  static void c_ffi_call(int32_t n, ffi_type* return_type, void* result, void* function, ffi_type** types,
                         void** values);
  // A struct type record of `size` bytes from malloc, for a record passed or returned by value.
  static ffi_type* new_struct_type(int32_t size);

  // Argument setters: types[i-1] := the kind's libffi record, values[i-1] := the address of
  // item i's value storage in args.
  static void set_boolean_argument(ffi_type** types, void** values, int32_t i, Tuple& args);
  static void set_natural_8_argument(ffi_type** types, void** values, int32_t i, Tuple& args);
  static void set_integer_8_argument(ffi_type** types, void** values, int32_t i, Tuple& args);
  static void set_natural_16_argument(ffi_type** types, void** values, int32_t i, Tuple& args);
  static void set_integer_16_argument(ffi_type** types, void** values, int32_t i, Tuple& args);
  static void set_natural_32_argument(ffi_type** types, void** values, int32_t i, Tuple& args);
  static void set_integer_32_argument(ffi_type** types, void** values, int32_t i, Tuple& args);
  static void set_natural_64_argument(ffi_type** types, void** values, int32_t i, Tuple& args);
  static void set_integer_64_argument(ffi_type** types, void** values, int32_t i, Tuple& args);
  static void set_real_32_argument(ffi_type** types, void** values, int32_t i, Tuple& args);
  static void set_real_64_argument(ffi_type** types, void** values, int32_t i, Tuple& args);

  // Closure creation: the return type by the routine object, the user data, the closure.
  void* create_c_function_pointer();
  static void* c_create_closure(void* user_data, ffi_type* return_type);
  // libffi's raw-closure handler, entered on the native caller's thread.
  static void c_closure_handler(ffi_cif* cif, void* result, ffi_raw* args, void* user_data);
  // Runs `routine` for one native call from its raw argument area.
  void callback(void* result, void* raw_args);

  [[noreturn]] int32_t element_size() const override;
  [[noreturn]] Ref<Object> i_th(int32_t i) const;
  [[noreturn]] void set_i_th(const Ref<Object>& v, int32_t i) const;
  [[noreturn]] Ref<Object> item() const;
  [[noreturn]] void set_item(const Ref<Object>& v) const;
  [[noreturn]] Ref<NX_ROUTINE> plus(int32_t n) const;

 private:
  // The routine object, filled in from the registry when the address is an own closure's.
  // A pointer object may be shared by threads, so the first lookup publishes it atomically;
  // every routine found there lives for the run.
  Routine* resolve_routine();
  Routine& own_routine() const;

  // The libffi call description of a foreign call, kept for the next calls.
  struct PreparedCall;
  // The description of this pointer's first foreign call, made once and kept for every
  // later call with the same result and argument types; a call of other types, or with a
  // record argument (whose type record is made per call), makes its own. Published once
  // and never replaced, so threads that share the pointer object read it without a lock.
  const PreparedCall* prepared_call(int32_t n, ffi_type* return_type, ffi_type* const* types) const;
  void execute_prepared(const PreparedCall& call, void* result, void** values) const;

  std::atomic<Routine*> routine_{nullptr};
  mutable std::atomic<PreparedCall*> prepared_{nullptr};
  // The address last found not to be in the routine registry: a foreign function's. Closures
  // are never freed and no closure can be made at a live function's address, so the calls
  // that follow through the same address skip the lookup.
  std::atomic<void*> foreign_address_{nullptr};
  // For a routine of the tuple form: its first operand's tuple type widened by NX_VA_LIST.
  std::atomic<const TypeInfo*> callback_inner_type_{nullptr};
  // The operand tuple of this closure's last native call, with the pointer objects in it,
  // for the next call to fill again. A call takes it out, so that two threads calling the
  // closure at once never share it; it holds one reference, released with the object.
  std::atomic<Tuple*> kept_operands_{nullptr};
  // The kept operands when they are of `operand_type` and nothing else holds them, else a
  // new tuple; and the return of a tuple for the next call.
  Ref<Tuple> take_operands(const TypeInfo& operand_type);
  void keep_operands(Ref<Tuple> operands);
  Ref<Routine> held_routine_;  // keeps the routine of `make` and `make_from_other` alive
  [[noreturn]] void refuse(const char* operation) const;
  [[noreturn]] void raise(const char* operation, const std::string& type_name) const;
};

// Slots of 4-byte native function addresses; each read answers a new NX_ROUTINE.
struct RoutineElement {
  using value_type = Ref<NX_ROUTINE>;
  using param_type = const Ref<NX_ROUTINE>&;
  static constexpr int32_t size = 4;

  static Ref<NX_ROUTINE> load(const void* at);
  static void store(void* at, const Ref<NX_ROUTINE>& v);
};

class NX_ROUTINE_POINTER : public NX_TYPED_POINTER<RoutineElement, NX_ROUTINE_POINTER> {
  CADENZA_OBJECT
};

class NX_ROUTINE_ARRAY final : public NX_ARRAY_OF<NX_ROUTINE_POINTER> {
  CADENZA_OBJECT
};

}  // namespace cadenza::interop
