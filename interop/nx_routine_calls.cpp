// Calls through an NX_ROUTINE: directly into an own routine object, or foreign through
// libffi with the x86 SYSV convention.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "interop/nx_class.h"
#include "interop/nx_routine.h"
#include "interop/nx_utilities.h"
#include "interop/nx_va_list.h"
#include "interop/nx_void_pointer.h"
#include "interop/real_96.h"
#include "interop/routine_call_support.h"
#include "runtime/native_heap.h"
#include "runtime/threads.h"

namespace cadenza::interop {

using runtime::Kind;
using runtime::Value;

namespace {

using Setter = void (*)(ffi_type**, void**, int32_t, Tuple&);

// The argument setter of a basic kind; null for the kinds no native argument takes.
Setter setter_for(Kind kind) {
  // Kinds outside this list, such as POINTER and CHARACTER_32, give null, which ffi_execute
  // answers with raise before any native code has run.
  switch (kind) {
    case Kind::BOOLEAN: return &NX_ROUTINE::set_boolean_argument;
    case Kind::NATURAL_8: return &NX_ROUTINE::set_natural_8_argument;
    case Kind::INTEGER_8: return &NX_ROUTINE::set_integer_8_argument;
    case Kind::NATURAL_16: return &NX_ROUTINE::set_natural_16_argument;
    case Kind::INTEGER_16: return &NX_ROUTINE::set_integer_16_argument;
    case Kind::NATURAL_32: return &NX_ROUTINE::set_natural_32_argument;
    case Kind::INTEGER_32: return &NX_ROUTINE::set_integer_32_argument;
    case Kind::NATURAL_64: return &NX_ROUTINE::set_natural_64_argument;
    case Kind::INTEGER_64: return &NX_ROUTINE::set_integer_64_argument;
    case Kind::REAL_32: return &NX_ROUTINE::set_real_32_argument;
    case Kind::REAL_64: return &NX_ROUTINE::set_real_64_argument;
    default: return nullptr;
  }
}

// Owns a malloc'd block, so that a raise halfway through building the argument arrays still frees
// what was built so far.
template <class T>
using MallocBlock = std::unique_ptr<T, runtime::FreeWithC>;

// The arguments a foreign call keeps on the stack; a call with more takes its tables from
// malloc.
constexpr int32_t stack_argument_count = 8;

// The per-call tables of a foreign call: libffi types, value addresses, and the address
// slots of the arguments passed as addresses.
class ArgumentTables {
 public:
  explicit ArgumentTables(int32_t n) {
    if (n <= stack_argument_count) return;
    const std::size_t count = static_cast<std::size_t>(n);
    heap_types_.reset(static_cast<ffi_type**>(runtime::malloc_or_fatal(sizeof(ffi_type*) * count)));
    heap_values_.reset(static_cast<void**>(runtime::malloc_or_fatal(sizeof(void*) * count)));
    heap_slots_.assign(count, nullptr);
  }
  ffi_type** types() { return heap_types_ ? heap_types_.get() : types_; }
  void** values() { return heap_values_ ? heap_values_.get() : values_; }
  void** slots() { return heap_slots_.empty() ? slots_ : heap_slots_.data(); }

 private:
  ffi_type* types_[stack_argument_count];
  void* values_[stack_argument_count];
  void* slots_[stack_argument_count] = {};
  MallocBlock<ffi_type*> heap_types_;
  MallocBlock<void*> heap_values_;
  std::vector<void*> heap_slots_;
};

void prepare_or_fatal(ffi_cif* cif, int32_t n, ffi_type* return_type, ffi_type** types) {
  if (ffi_prep_cif(cif, FFI_SYSV, static_cast<unsigned>(n), return_type, types) != FFI_OK)
    runtime::fatal("ffi_prep_cif failed!");
}

}  // namespace

struct NX_ROUTINE::PreparedCall {
  ffi_cif cif;
  ffi_type* return_type;
  int32_t count;
  ffi_type* types[stack_argument_count];  // libffi's description points here

  bool matches(int32_t n, ffi_type* r, ffi_type* const* t) const {
    return n == count && r == return_type && std::equal(t, t + n, types);
  }
};

NX_ROUTINE::~NX_ROUTINE() {
  delete prepared_.load(std::memory_order_acquire);
  if (Tuple* kept = kept_operands_.exchange(nullptr, std::memory_order_acquire)) kept->release();
}

const NX_ROUTINE::PreparedCall* NX_ROUTINE::prepared_call(int32_t n, ffi_type* return_type,
                                                          ffi_type* const* types) const {
  const PreparedCall* kept = prepared_.load(std::memory_order_acquire);
  if (!kept) {
    if (n > stack_argument_count) return nullptr;
    auto made = std::make_unique<PreparedCall>();
    made->return_type = return_type;
    made->count = n;
    std::copy(types, types + n, made->types);
    prepare_or_fatal(&made->cif, n, return_type, made->types);
    PreparedCall* expected = nullptr;
    if (prepared_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) {
      kept = made.release();
    } else {
      kept = expected;  // another thread's first call kept its own
    }
  }
  return kept->matches(n, return_type, types) ? kept : nullptr;
}

void NX_ROUTINE::execute_prepared(const PreparedCall& call, void* result, void** values) const {
  runtime::NativeModeScope native;
  ffi_call(const_cast<ffi_cif*>(&call.cif), reinterpret_cast<void (*)()>(c_pointer_), result, values);
}

void NX_ROUTINE::call(const Ref<Tuple>& args) {
  Routine* routine = resolve_routine();
  if (!routine) {
    ffi_execute(args, &ffi_type_void, nullptr);
    return;
  }
  // An own routine runs without libffi, on typed operands, and the value of a function is dropped
  // here.
  auto operands = create_args(args);
  routine->run(*operands);
}

int32_t NX_ROUTINE::integer_32_item(const Ref<Tuple>& args) {
  Routine* routine = resolve_routine();
  if (!routine) {
    // On 32-bit x86 libffi stores an integer result as one four-byte word, which fits this
    // variable exactly.
    int32_t result = 0;
    ffi_execute(args, &ffi_type_sint32, &result);
    return result;
  }
  // The result type must be exactly INTEGER_32: a function that answers INTEGER_16 is refused, not
  // widened. The test comes before the run, so a refused call has no side effects.
  if (!routine->is_function() || routine->result_type() != &runtime::type_of<int32_t>())
    raise("integer_32_item", routine->dynamic_type().name());
  auto operands = create_args(args);
  return routine->run(*operands).as<int32_t>();
}

Ref<NX_POINTER> NX_ROUTINE::pointer_item(const Ref<Tuple>& args) {
  Routine* routine = resolve_routine();
  if (!routine) {
    void* result = nullptr;
    ffi_execute(args, &ffi_type_pointer, &result);
    return pointer_from<NX_VOID_POINTER>(result);
  }
  // is_function is tested first because result_type is dereferenced next. Any class that conforms
  // to NX_POINTER will do, and the routine's own object is answered, where a foreign call wraps
  // the bare address in a new NX_VOID_POINTER.
  if (!routine->is_function() || !routine->result_type()->conforms_to(NX_POINTER::static_type()))
    raise("pointer_item", routine->dynamic_type().name());
  auto operands = create_args(args);
  return runtime::ref_cast<NX_POINTER>(routine->run(*operands).reference);
}

Ref<Tuple> NX_ROUTINE::create_args(const Ref<Tuple>& args) const {
  runtime::non_null(args);
  const TypeInfo& target = own_routine().operand_type();
  const TypeInfo* inner_type = tuple_operand_of(target);

  Ref<Tuple> candidate = args;
  if (inner_type) {
    candidate = runtime::make_ref<Tuple>(runtime::tuple_type({&args->dynamic_type()}));
    candidate->item(1) = Value::of(args);
  }
  if (candidate->dynamic_type().conforms_to(target)) return candidate;

  auto result = runtime::make_ref<Tuple>(target);
  Tuple* filled = result.get();
  int32_t declared = target.generics().size();
  if (inner_type) {
    std::vector<const TypeInfo*> items = inner_type->generics();
    for (int32_t i = static_cast<int32_t>(items.size()) + 1; i <= args->count(); ++i)
      items.push_back(&args->item_type(i));
    auto inner = runtime::make_ref<Tuple>(runtime::tuple_type(items));
    result->item(1) = Value::of(inner);
    filled = inner.get();
    declared = static_cast<int32_t>(inner_type->generics().size());
  }

  if (args->count() < filled->count()) raise("create_args", "too few arguments for " + target.name());
  for (int32_t i = 1; i <= filled->count(); ++i) {
    Value& slot = filled->item(i);
    const Value& given = args->item(i);
    if (slot.kind != Kind::REFERENCE || i > declared) {
      std::memcpy(slot.storage, given.storage, sizeof slot.storage);
      slot.reference = given.reference;
      continue;
    }
    const TypeInfo& type = filled->item_type(i);
    if (&type == &NX_VA_LIST::static_type()) {
      slot.reference = given.reference;
    } else if (const TypeInfo* wrapper = pointer_operand_class(type)) {
      auto p = runtime::ref_static_cast<NX_POINTER>(wrapper->create());
      auto other = runtime::ref_cast<NX_POINTER>(given.reference);
      if (!other) raise("create_args", given.reference ? given.reference->dynamic_type().name() : "NONE");
      p->make_from_other(other);
      slot.reference = p;
    } else {
      raise("create_args", type.name());
    }
  }
  return result;
}

void NX_ROUTINE::ffi_execute(const Ref<Tuple>& args, ffi_type* return_type, void* result) const {
  runtime::non_null(args);
  const int32_t n = args->count();
  ArgumentTables tables(n);
  ffi_type** types = tables.types();
  void** values = tables.values();
  void** slots = tables.slots();
  std::vector<MallocBlock<ffi_type>> records;

  for (int32_t i = 1; i <= n; ++i) {
    Value& item = args->item(i);
    ffi_type*& type = types[i - 1];
    void*& value = values[i - 1];
    if (item.kind != Kind::REFERENCE) {
      Setter set = setter_for(item.kind);
      if (!set) raise("ffi_execute", args->item_type(i).name());
      set(types, values, i, *args);
    } else if (auto* pointer = pointer_part(item.reference.get())) {
      type = &ffi_type_pointer;
      slots[i - 1] = pointer->c_pointer();
      value = &slots[i - 1];
    } else if (auto* record = dynamic_cast<NX_CLASS*>(item.reference.get())) {
      records.emplace_back(new_struct_type(record->size()));
      type = records.back().get();
      value = record->c_pointer();
    } else if (auto* list = dynamic_cast<NX_VA_LIST*>(item.reference.get())) {
      type = &ffi_type_pointer;
      slots[i - 1] = list->current_va_list();
      value = &slots[i - 1];
    } else if (auto* real = dynamic_cast<REAL_96*>(item.reference.get())) {
      type = &ffi_type_longdouble;
      value = real->item_address();
    } else {
      raise("ffi_execute", args->item_type(i).name());
    }
  }
  // A struct type record is made for this call alone, so such a call never matches a kept
  // description and never becomes one.
  const PreparedCall* prepared = records.empty() ? prepared_call(n, return_type, types) : nullptr;
  if (prepared) {
    execute_prepared(*prepared, result, values);
  } else {
    c_ffi_call(n, return_type, result, c_pointer_, types, values);
  }
}

void NX_ROUTINE::c_ffi_call(int32_t n, ffi_type* return_type, void* result, void* function, ffi_type** types,
                            void** values) {
  runtime::NativeModeScope native;
  ffi_cif cif;
  prepare_or_fatal(&cif, n, return_type, types);
  ffi_call(&cif, reinterpret_cast<void (*)()>(function), result, values);
}

ffi_type* NX_ROUTINE::new_struct_type(int32_t size) {
  auto* t = static_cast<ffi_type*>(runtime::malloc_or_fatal(sizeof(ffi_type)));
  t->size = static_cast<std::size_t>(size);
  t->alignment = ffi_type_sint32.alignment;
  t->type = FFI_TYPE_STRUCT;
  t->elements = nullptr;
  return t;
}

#define CADENZA_ARGUMENT_SETTER(NAME, FFI_TYPE)                                                     \
  void NX_ROUTINE::set_##NAME##_argument(ffi_type** types, void** values, int32_t i, Tuple& args) { \
    types[i - 1] = &FFI_TYPE;                                                                       \
    values[i - 1] = args.item(i).address();                                                         \
  }
CADENZA_ARGUMENT_SETTER(boolean, ffi_type_uint8)
CADENZA_ARGUMENT_SETTER(natural_8, ffi_type_uint8)
CADENZA_ARGUMENT_SETTER(integer_8, ffi_type_sint8)
CADENZA_ARGUMENT_SETTER(natural_16, ffi_type_uint16)
CADENZA_ARGUMENT_SETTER(integer_16, ffi_type_sint16)
CADENZA_ARGUMENT_SETTER(natural_32, ffi_type_uint32)
CADENZA_ARGUMENT_SETTER(integer_32, ffi_type_sint32)
CADENZA_ARGUMENT_SETTER(natural_64, ffi_type_uint64)
CADENZA_ARGUMENT_SETTER(integer_64, ffi_type_sint64)
CADENZA_ARGUMENT_SETTER(real_32, ffi_type_float)
CADENZA_ARGUMENT_SETTER(real_64, ffi_type_double)
#undef CADENZA_ARGUMENT_SETTER

}  // namespace cadenza::interop
