// Foreign calls through NX_ROUTINE: how each argument kind reaches real C code compiled for
// this target, the three result kinds, records and extended reals by value, variadic
// functions and lists, the refusals that come before any call, and the routine slots of
// NX_ROUTINE_POINTER and NX_ROUTINE_ARRAY.

#include <ffi.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bindings/record.h"
#include "interop/basic_pointers.h"
#include "interop/nx_routine.h"
#include "interop/nx_utilities.h"
#include "interop/nx_va_list.h"
#include "interop/nx_void_pointer.h"
#include "interop/real_96.h"
#include "interop/routine_registry.h"
#include "tests/support/checks.h"
#include "tests/support/failing_allocation.h"

extern "C" {
extern uint32_t nf_slots[3];
extern int32_t nf_mark_count;
void nf_two_slots(uint32_t, uint32_t);
void nf_three_slots(uint32_t, uint32_t, uint32_t);
uint32_t nf_nine_digits(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
int8_t nf_not_i8(int8_t);
int16_t nf_not_i16(int16_t);
int32_t nf_not_i32(int32_t);
int64_t nf_not_i64(int64_t);
uint8_t nf_not_u8(uint8_t);
uint16_t nf_not_u16(uint16_t);
uint32_t nf_not_u32(uint32_t);
uint64_t nf_not_u64(uint64_t);
float nf_neg_f32(float);
double nf_neg_f64(double);
unsigned char nf_not_bool(unsigned char);
void nf_mark(void);
int32_t nf_answer(void);
void* nf_null(void);
int32_t nf_triple_i32(int32_t);
void* nf_identity(void*);
int32_t nf_sum_i32(const int32_t*, int32_t);
int32_t nf_apply_i32(int32_t (*)(int32_t), int32_t);
size_t nf_s6_size(void);
size_t nf_s12_size(void);
struct nf_s6 {
  uint8_t b[6];
};
struct nf_s12 {
  int32_t a, b, c;
};
int32_t nf_checksum6(nf_s6);
int32_t nf_checksum12(nf_s12);
int32_t nf_tail_after6(nf_s6, int32_t);
int32_t nf_tail_after12(nf_s12, int32_t);
long double nf_ld_diff(long double, long double);
int32_t nf_ld_check(long double, long double);
int32_t nf_va_sum_ints(int32_t, va_list);
}

namespace cadenza::interop {

// Records of the sizes of struct nf_s6 and struct nf_s12.
CADENZA_RECORD(T_FFI_SIX, 6, 2)
};
CADENZA_RECORD(T_FFI_TWELVE, 12, 4)
}
;

namespace {

using runtime::Kind;
using runtime::NullReferenceException;
using runtime::Routine;
using runtime::Tuple;
using runtime::Value;

template <class F>
void* address_of(F* f) {
  return reinterpret_cast<void*>(f);
}

Ref<NX_ROUTINE> foreign(void* f) { return pointer_from<NX_ROUTINE>(f); }
template <class F>
Ref<NX_ROUTINE> foreign(F* f) {
  return foreign(address_of(f));
}

// The declared type of a value: its basic type, or the class of the object it refers to.
const TypeInfo& type_of_value(const Value& v) {
  if (v.kind != Kind::REFERENCE) return runtime::basic_type(v.kind);
  return v.reference ? v.reference->dynamic_type() : runtime::any_type();
}

// A tuple of these values, each item declared with the value's own type.
Ref<Tuple> tuple_of(const std::vector<Value>& items) {
  std::vector<const TypeInfo*> types;
  for (const Value& v : items) types.push_back(&type_of_value(v));
  auto t = runtime::make_ref<Tuple>(runtime::tuple_type(types));
  for (std::size_t i = 0; i < items.size(); ++i) t->item(static_cast<int32_t>(i) + 1) = items[i];
  return t;
}

template <class T>
Value ref_value(const Ref<T>& r) {
  return Value::of(Ref<Object>(r));
}

using test_support::expect_refused;

constexpr int32_t marker = 0x600DF00D;

// ---------------------------------------------------------------------------------------
// Basic kinds as arguments.

struct SlotCase {
  const char* kind;
  Value item;
  std::vector<uint32_t> slots;  // the item's slots, then the marker's
};

// Each kind fills its 4-byte stack slot as its libffi record says: small unsigned kinds
// zero-extended, small signed ones sign-extended, reals as IEEE bits, 64-bit kinds in two
// slots (low word first). The marker that follows shows how many slots the item took.
// Each case goes once through pointer objects of its own and once through two objects that
// every case shares, whose first call's libffi description must not serve other types.
TEST(ForeignCall, EachBasicKindFillsItsStackSlots) {
  const std::vector<SlotCase> cases = {
      {"BOOLEAN", Value::of(true), {1}},
      {"NATURAL_8", Value::of(uint8_t{0xF0}), {0x000000F0}},
      {"INTEGER_8", Value::of(int8_t{-16}), {0xFFFFFFF0}},
      {"NATURAL_16", Value::of(uint16_t{0xF00D}), {0x0000F00D}},
      {"INTEGER_16", Value::of(int16_t{-4083}), {0xFFFFF00D}},
      {"NATURAL_32", Value::of(uint32_t{0xDEADBEEF}), {0xDEADBEEF}},
      {"INTEGER_32", Value::of(int32_t{-2}), {0xFFFFFFFE}},
      {"NATURAL_64", Value::of(uint64_t{0xFEDCBA9876543210}), {0x76543210, 0xFEDCBA98}},
      {"INTEGER_64", Value::of(int64_t{-2}), {0xFFFFFFFE, 0xFFFFFFFF}},
      {"REAL_32", Value::of(1.5f), {0x3FC00000}},
      {"REAL_64", Value::of(-2.0), {0x00000000, 0xC0000000}},
  };
  const auto shared_two = foreign(&nf_two_slots);
  const auto shared_three = foreign(&nf_three_slots);
  for (const bool shared : {false, true}) {
    for (const SlotCase& c : cases) {
      SCOPED_TRACE(std::string(c.kind) + (shared ? ", shared pointer object" : ""));
      ASSERT_EQ(type_of_value(c.item).name(), c.kind);
      std::memset(nf_slots, 0xAA, sizeof nf_slots);
      const bool one_slot = c.slots.size() == 1;
      auto f = shared ? (one_slot ? shared_two : shared_three)
                      : (one_slot ? foreign(&nf_two_slots) : foreign(&nf_three_slots));
      f->call(tuple_of({c.item, Value::of(marker)}));
      std::vector<uint32_t> expected = c.slots;
      expected.push_back(static_cast<uint32_t>(marker));
      const std::vector<uint32_t> got(nf_slots, nf_slots + expected.size());
      EXPECT_EQ(got, expected);
    }
  }
}

// A call with more arguments than a call keeps on its stack passes them all, in order, and
// so does the same pointer object called again.
TEST(ForeignCall, NineArgumentsArriveInOrder) {
  auto f = foreign(&nf_nine_digits);
  auto args = [](uint32_t first) {
    return Tuple::of(first, uint32_t{2}, uint32_t{3}, uint32_t{4}, uint32_t{5}, uint32_t{6}, uint32_t{7}, uint32_t{8},
                     uint32_t{9});
  };
  EXPECT_EQ(static_cast<uint32_t>(f->integer_32_item(args(1))), 123456789u);
  EXPECT_EQ(static_cast<uint32_t>(f->integer_32_item(args(4))), 423456789u);
}

struct SetterCase {
  const char* kind;
  Value item;
  void (*setter)(ffi_type**, void**, int32_t, Tuple&);
  ffi_type* record;
};

// Every setter fills entry i - 1 of both arrays with its kind's libffi record and the
// address of item i's own storage in the tuple (not a copy). BOOLEAN is an unsigned byte.
TEST(ForeignCall, ArgumentSettersUseTheKindsLibffiRecordAndTheItemsStorage) {
  const std::vector<SetterCase> cases = {
      {"BOOLEAN", Value::of(true), &NX_ROUTINE::set_boolean_argument, &ffi_type_uint8},
      {"NATURAL_8", Value::of(uint8_t{1}), &NX_ROUTINE::set_natural_8_argument, &ffi_type_uint8},
      {"INTEGER_8", Value::of(int8_t{1}), &NX_ROUTINE::set_integer_8_argument, &ffi_type_sint8},
      {"NATURAL_16", Value::of(uint16_t{1}), &NX_ROUTINE::set_natural_16_argument, &ffi_type_uint16},
      {"INTEGER_16", Value::of(int16_t{1}), &NX_ROUTINE::set_integer_16_argument, &ffi_type_sint16},
      {"NATURAL_32", Value::of(uint32_t{1}), &NX_ROUTINE::set_natural_32_argument, &ffi_type_uint32},
      {"INTEGER_32", Value::of(int32_t{1}), &NX_ROUTINE::set_integer_32_argument, &ffi_type_sint32},
      {"NATURAL_64", Value::of(uint64_t{1}), &NX_ROUTINE::set_natural_64_argument, &ffi_type_uint64},
      {"INTEGER_64", Value::of(int64_t{1}), &NX_ROUTINE::set_integer_64_argument, &ffi_type_sint64},
      {"REAL_32", Value::of(1.0f), &NX_ROUTINE::set_real_32_argument, &ffi_type_float},
      {"REAL_64", Value::of(1.0), &NX_ROUTINE::set_real_64_argument, &ffi_type_double},
  };
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.kind);
    auto args = tuple_of({Value::of(int32_t{0}), c.item});
    ffi_type* types[2] = {nullptr, nullptr};
    void* values[2] = {nullptr, nullptr};
    c.setter(types, values, 2, *args);
    EXPECT_EQ(types[0], nullptr);
    EXPECT_EQ(values[0], nullptr);
    EXPECT_EQ(types[1], c.record);
    EXPECT_EQ(values[1], args->item(2).address());
  }
}

struct ReturnCase {
  const char* kind;
  Value argument;
  void* function;
  ffi_type* return_type;
  Value expected;
};

// Each basic kind goes to a C function of that kind and comes back through ffi_execute with
// the matching return type.
TEST(ForeignCall, EachBasicKindComesBackFromANativeFunction) {
  const std::vector<ReturnCase> cases = {
      {"BOOLEAN", Value::of(false), address_of(&nf_not_bool), &ffi_type_uint8, Value::of(true)},
      {"INTEGER_8", Value::of(int8_t{0x12}), address_of(&nf_not_i8), &ffi_type_sint8, Value::of(int8_t{~0x12})},
      {"INTEGER_16", Value::of(int16_t{0x1234}), address_of(&nf_not_i16), &ffi_type_sint16,
       Value::of(int16_t{~0x1234})},
      {"INTEGER_32", Value::of(int32_t{0x12345678}), address_of(&nf_not_i32), &ffi_type_sint32,
       Value::of(int32_t{~0x12345678})},
      {"INTEGER_64", Value::of(int64_t{0x123456789ABCDEF0}), address_of(&nf_not_i64), &ffi_type_sint64,
       Value::of(int64_t{~0x123456789ABCDEF0})},
      {"NATURAL_8", Value::of(uint8_t{0x0F}), address_of(&nf_not_u8), &ffi_type_uint8, Value::of(uint8_t{0xF0})},
      {"NATURAL_16", Value::of(uint16_t{0x00FF}), address_of(&nf_not_u16), &ffi_type_uint16,
       Value::of(uint16_t{0xFF00})},
      {"NATURAL_32", Value::of(uint32_t{0x0000FFFF}), address_of(&nf_not_u32), &ffi_type_uint32,
       Value::of(uint32_t{0xFFFF0000})},
      {"NATURAL_64", Value::of(uint64_t{0x00000000FFFFFFFF}), address_of(&nf_not_u64), &ffi_type_uint64,
       Value::of(uint64_t{0xFFFFFFFF00000000})},
      {"REAL_32", Value::of(0.75f), address_of(&nf_neg_f32), &ffi_type_float, Value::of(-0.75f)},
      {"REAL_64", Value::of(1e300), address_of(&nf_neg_f64), &ffi_type_double, Value::of(-1e300)},
  };
  for (const ReturnCase& c : cases) {
    SCOPED_TRACE(c.kind);
    alignas(8) unsigned char result[16] = {};
    foreign(c.function)->ffi_execute(tuple_of({c.argument}), c.return_type, result);
    EXPECT_EQ(std::memcmp(result, c.expected.storage, static_cast<std::size_t>(runtime::kind_width(c.expected.kind))),
              0);
  }
}

// ---------------------------------------------------------------------------------------
// The three call operations.

// An empty tuple makes a call of no arguments; integer_32_item answers the 32-bit result.
TEST(ForeignCall, EmptyArgumentTupleCallsWithNoArguments) {
  const int32_t before = nf_mark_count;
  auto none = runtime::make_ref<Tuple>(runtime::tuple_type({}));
  EXPECT_EQ(foreign(&nf_answer)->integer_32_item(none), 4242);
  foreign(&nf_mark)->call(none);
  EXPECT_EQ(nf_mark_count, before + 2);
  // The libffi part alone, with no arrays at all.
  NX_ROUTINE::c_ffi_call(0, &ffi_type_void, nullptr, address_of(&nf_mark), nullptr, nullptr);
  EXPECT_EQ(nf_mark_count, before + 3);
}

// pointer_item answers a new NX_VOID_POINTER of unknown extent over the returned address,
// also for a null address: never a null object.
TEST(ForeignCall, PointerItemAnswersANewVoidPointerAlsoForNull) {
  auto none = runtime::make_ref<Tuple>(runtime::tuple_type({}));
  Ref<NX_POINTER> null_result = foreign(&nf_null)->pointer_item(none);
  ASSERT_TRUE(null_result);
  EXPECT_EQ(&null_result->dynamic_type(), &NX_VOID_POINTER::static_type());
  EXPECT_TRUE(null_result->is_null());
  EXPECT_EQ(null_result->byte_count(), NX_POINTER::unknown_extent);

  int32_t data = 7;
  auto identity = foreign(&nf_identity);
  auto args = Tuple::of(pointer_from<NX_INTEGER_32_POINTER>(&data));
  Ref<NX_POINTER> first = identity->pointer_item(args);
  Ref<NX_POINTER> second = identity->pointer_item(args);
  EXPECT_EQ(&first->dynamic_type(), &NX_VOID_POINTER::static_type());
  EXPECT_EQ(first->c_pointer(), &data);
  EXPECT_EQ(first->byte_count(), NX_POINTER::unknown_extent);
  EXPECT_FALSE(first == second);
}

// The three call operations in turn on one pointer object, over one function of the same
// argument types: each gets the result of its own type, whichever the object's first call
// was (its libffi description serves that result type alone).
TEST(ForeignCall, CallsOfEachResultTypeInTurnThroughOnePointerObject) {
  enum class Op { call, integer, pointer };
  const struct {
    const char* what;
    std::vector<Op> ops;
  } cases[] = {
      {"call, then integer_32_item", {Op::call, Op::integer}},
      {"call, then pointer_item", {Op::call, Op::pointer}},
      {"integer_32_item, call, integer_32_item", {Op::integer, Op::call, Op::integer}},
      {"pointer_item, then integer_32_item", {Op::pointer, Op::integer}},
  };
  int32_t data = 0;
  const auto args = Tuple::of(pointer_from<NX_INTEGER_32_POINTER>(&data));
  const auto address_bits = static_cast<int32_t>(reinterpret_cast<uintptr_t>(&data));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto identity = foreign(&nf_identity);
    for (Op op : c.ops) {
      switch (op) {
        case Op::call: identity->call(args); break;
        case Op::integer: EXPECT_EQ(identity->integer_32_item(args), address_bits); break;
        case Op::pointer: EXPECT_EQ(identity->pointer_item(args)->c_pointer(), &data); break;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Arguments passed as addresses.

struct AddressCase {
  const char* what;
  Value item;
  void* expected;
};

// Every typed pointer object (pointers, arrays, NX_ROUTINE, record pointers) passes its
// c_pointer; a variadic list passes its current list value.
TEST(ForeignCall, PointerObjectsPassTheirAddresses) {
  int32_t ints[3] = {1, 20, 300};
  unsigned char bytes[8] = {};
  auto array = runtime::make_ref<NX_INTEGER_32_ARRAY>();
  array->make({4});
  auto direct_list = runtime::make_ref<NX_VA_LIST>();
  direct_list->set_direct_c_pointer(bytes + 4);
  const std::vector<AddressCase> cases = {
      {"NX_INTEGER_32_POINTER", ref_value(pointer_from<NX_INTEGER_32_POINTER>(ints)), ints},
      {"NX_INTEGER_32_ARRAY", ref_value(array), array->c_pointer()},
      {"NX_VOID_POINTER", ref_value(pointer_from<NX_VOID_POINTER>(bytes)), bytes},
      {"null NX_VOID_POINTER", ref_value(pointer_from<NX_VOID_POINTER>(nullptr)), nullptr},
      {"NX_ROUTINE", ref_value(foreign(&nf_triple_i32)), address_of(&nf_triple_i32)},
      {"NX_CLASS_POINTER", ref_value(pointer_from<NX_CLASS_POINTER<T_FFI_SIX>>(bytes)), bytes},
      {"NX_REAL_96_POINTER", ref_value(pointer_from<NX_REAL_96_POINTER>(bytes + 2)), bytes + 2},
      {"NX_VA_LIST over an address", ref_value(direct_list), bytes + 4},
  };
  auto identity = foreign(&nf_identity);
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(identity->pointer_item(tuple_of({c.item}))->c_pointer(), c.expected);
  }

  // The callee reads through the address, and calls through a function address.
  EXPECT_EQ(foreign(&nf_sum_i32)->integer_32_item(Tuple::of(pointer_from<NX_INTEGER_32_POINTER>(ints), int32_t{3})),
            321);
  EXPECT_EQ(foreign(&nf_apply_i32)->integer_32_item(Tuple::of(foreign(&nf_triple_i32), int32_t{-14})), -42);
}

// ---------------------------------------------------------------------------------------
// Records and extended reals by value.

TEST(ForeignCall, RecordLayoutsMatchTheCompilers) {
  static_assert(sizeof(nf_s6) == T_FFI_SIX::c_size && alignof(nf_s6) == 1);
  static_assert(sizeof(nf_s12) == T_FFI_TWELVE::c_size && alignof(nf_s12) == T_FFI_TWELVE::c_alignment);
  EXPECT_EQ(nf_s6_size(), static_cast<size_t>(T_FFI_SIX::c_size));
  EXPECT_EQ(nf_s12_size(), static_cast<size_t>(T_FFI_TWELVE::c_size));
}

template <class R>
Ref<R> record_with_bytes(const std::vector<unsigned char>& bytes) {
  auto r = runtime::make_ref<R>();
  r->make();
  std::memcpy(r->c_pointer(), bytes.data(), bytes.size());
  return r;
}

// A record passes its bytes by value, as a structure of the record's size: the callee sees
// every byte in place, and the argument after it lands where the structure's slots end.
TEST(ForeignCall, RecordsPassTheirBytesByValue) {
  auto six = record_with_bytes<T_FFI_SIX>({1, 2, 3, 4, 5, 6});
  auto twelve = record_with_bytes<T_FFI_TWELVE>({9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 255, 128});
  EXPECT_EQ(foreign(&nf_checksum6)->integer_32_item(Tuple::of(six)), 1 * 1 + 2 * 2 + 3 * 3 + 4 * 4 + 5 * 5 + 6 * 6);
  EXPECT_EQ(foreign(&nf_checksum12)->integer_32_item(Tuple::of(twelve)),
            1 * 9 + 2 * 8 + 3 * 7 + 4 * 6 + 5 * 5 + 6 * 4 + 7 * 3 + 8 * 2 + 9 * 1 + 10 * 0 + 11 * 255 + 12 * 128);
  EXPECT_EQ(foreign(&nf_tail_after6)->integer_32_item(Tuple::of(six, marker)), marker);
  EXPECT_EQ(foreign(&nf_tail_after12)->integer_32_item(Tuple::of(twelve, marker)), marker);
}

// A record without a block gets a zeroed block of its own before the call.
TEST(ForeignCall, RecordWithoutABlockPassesZeroedBytes) {
  auto fresh = runtime::make_ref<T_FFI_TWELVE>();
  ASSERT_EQ(fresh->internal_c_pointer(), nullptr);
  EXPECT_EQ(foreign(&nf_checksum12)->integer_32_item(Tuple::of(fresh)), 0);
  ASSERT_NE(fresh->internal_c_pointer(), nullptr);
  EXPECT_TRUE(fresh->is_allocated_memory());
  const unsigned char zeros[12] = {};
  EXPECT_EQ(std::memcmp(fresh->internal_c_pointer(), zeros, sizeof zeros), 0);
}

// Each REAL_96 passes its own 12-byte block as a long double, with the full mantissa.
TEST(ForeignCall, TwoExtendedRealsPassTheirOwnBlocks) {
  auto a = REAL_96::from(1.0L + 0x1p-60L);
  auto b = REAL_96::from(-3.0L);
  EXPECT_EQ(foreign(&nf_ld_check)->integer_32_item(Tuple::of(a, b)), 1);
  EXPECT_EQ(foreign(&nf_ld_check)->integer_32_item(Tuple::of(b, a)), 0);

  long double diff = 0;
  foreign(&nf_ld_diff)->ffi_execute(Tuple::of(a, b), &ffi_type_longdouble, &diff);
  EXPECT_EQ(diff, 4.0L + 0x1p-60L);
}

// ---------------------------------------------------------------------------------------
// Variadic functions and lists.

std::string text_of(const Ref<NX_NATURAL_8_ARRAY>& buffer) { return static_cast<const char*>(buffer->c_pointer()); }

Ref<NX_NATURAL_8_ARRAY> text_buffer(int32_t size) {
  auto buffer = runtime::make_ref<NX_NATURAL_8_ARRAY>();
  buffer->make({size});
  return buffer;
}

// A variadic C function called with all its arguments as fixed ones: each extra argument
// fills its slots as a promoted variadic argument would (the INTEGER_16 sign-extended).
TEST(ForeignCall, SnprintfThroughItsFixedArgumentForm) {
  auto buffer = text_buffer(64);
  auto args = Tuple::of(buffer, uint32_t{64}, NX_UTILITIES::c_string_literal("%d|%d|%llu|%.2f|%s"), int32_t{42},
                        int16_t{-7}, std::numeric_limits<uint64_t>::max(), 2.5, NX_UTILITIES::c_string_literal("end"));
  const int32_t written = foreign(&::snprintf)->integer_32_item(args);
  EXPECT_EQ(text_of(buffer), "42|-7|18446744073709551615|2.50|end");
  EXPECT_EQ(written, static_cast<int32_t>(text_of(buffer).size()));
}

// An NX_VA_LIST built from values passes its current list: the native function reads the
// values from the list's first variadic item on.
TEST(ForeignCall, VaListArgumentsPassTheirCurrentList) {
  auto buffer = text_buffer(64);
  auto list = runtime::make_ref<NX_VA_LIST>();
  list->make_from_values(Tuple::of(int32_t{7}, 0.25, int64_t{-9000000000}), 1);
  foreign(&::vsnprintf)->call(Tuple::of(buffer, uint32_t{64}, NX_UTILITIES::c_string_literal("%d %.2f %lld"), list));
  EXPECT_EQ(text_of(buffer), "7 0.25 -9000000000");

  auto later = runtime::make_ref<NX_VA_LIST>();
  later->make_from_values(Tuple::of(int32_t{999}, int32_t{1}, int32_t{20}, int32_t{300}), 2);
  EXPECT_EQ(foreign(&nf_va_sum_ints)->integer_32_item(Tuple::of(int32_t{3}, later)), 321);
}

// ---------------------------------------------------------------------------------------
// Items that no native argument takes.

struct RefusedCase {
  Value item;
  const TypeInfo* declared;
  const char* name;
};

// The refusal names the item's declared type and comes before the call: the native function
// never runs. The item follows a valid one, so the arrays are already in use.
TEST(ForeignCall, UnpassableItemsRaiseBeforeTheCall) {
  int32_t data = 0;
  const std::vector<RefusedCase> cases = {
      {Value::of('x'), &runtime::type_of<char>(), "CHARACTER_8"},
      {Value::of(U'\u00E9'), &runtime::type_of<char32_t>(), "CHARACTER_32"},
      {Value::of(static_cast<void*>(&data)), &runtime::type_of<void*>(), "POINTER"},
      {Value::of(Ref<NX_VOID_POINTER>()), &NX_VOID_POINTER::static_type(), "NX_VOID_POINTER"},
      {Value::of(runtime::make_ref<Object>()), &runtime::any_type(), "ANY"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = runtime::make_ref<Tuple>(runtime::tuple_type({&runtime::type_of<int32_t>(), c.declared}));
    args->item(1) = Value::of(int32_t{1});
    args->item(2) = c.item;
    const int32_t before = nf_mark_count;
    expect_refused([&] { foreign(&nf_mark)->call(args); }, std::string("NX_ROUTINE.ffi_execute: ") + c.name);
    expect_refused([&] { foreign(&nf_answer)->integer_32_item(args); },
                   std::string("NX_ROUTINE.ffi_execute: ") + c.name);
    EXPECT_EQ(nf_mark_count, before);
  }
}

// ---------------------------------------------------------------------------------------
// Creation from other pointers, and routine slots.

TEST(NxRoutine, MakeFromOtherCopiesTheRoutineOnlyFromAnNxRoutine) {
  auto own = runtime::make_ref<NX_ROUTINE>();
  own->make(runtime::make_procedure<>([] {}));
  ASSERT_TRUE(own->routine());

  auto copy = runtime::make_ref<NX_ROUTINE>();
  copy->make_from_other(own);
  EXPECT_EQ(copy->c_pointer(), own->c_pointer());
  EXPECT_EQ(copy->routine(), own->routine());
  EXPECT_EQ(copy->byte_count(), 0);

  // From any other pointer, routine is null, also where it was set before.
  int32_t data = 0;
  copy->make_from_other(pointer_from<NX_VOID_POINTER>(&data));
  EXPECT_EQ(copy->c_pointer(), &data);
  EXPECT_EQ(copy->routine(), nullptr);
  EXPECT_EQ(copy->byte_count(), NX_POINTER::unknown_extent);

  // An array of known extent gives element size times count.
  auto slots = runtime::make_ref<NX_ROUTINE_ARRAY>();
  slots->make({3});
  copy->make_from_other(slots);
  EXPECT_EQ(copy->c_pointer(), slots->c_pointer());
  EXPECT_EQ(copy->byte_count(), 12);
  EXPECT_EQ(copy->routine(), nullptr);

  // make_from_pointer sets the address only.
  auto bare = foreign(own->c_pointer());
  EXPECT_EQ(bare->routine(), nullptr);
  EXPECT_EQ(bare->byte_count(), 0);
}

// i_th (i) reads the 4-byte address at byte 4 * i and answers a new foreign NX_ROUTINE over
// it, with no routine even where the address is an own closure's.
TEST(NxRoutine, RoutineSlotsAnswerNewForeignPointers) {
  void* table[4] = {address_of(&nf_not_i32), address_of(&nf_mark), address_of(&nf_answer), nullptr};
  auto p = pointer_from<NX_ROUTINE_POINTER>(table);
  Ref<NX_ROUTINE> third = p->i_th(2);
  EXPECT_EQ(third->c_pointer(), address_of(&nf_answer));
  EXPECT_EQ(third->routine(), nullptr);
  EXPECT_EQ(third->byte_count(), 0);
  EXPECT_FALSE(third == p->i_th(2));
  EXPECT_EQ(third->integer_32_item(runtime::make_ref<Tuple>(runtime::tuple_type({}))), 4242);
  EXPECT_TRUE(p->i_th(3)->is_null());

  int32_t runs = 0;
  auto own = runtime::make_ref<NX_ROUTINE>();
  own->make(runtime::make_function<int32_t, int32_t>([&runs](int32_t v) {
    ++runs;
    return v + 1;
  }));
  auto slots = runtime::make_ref<NX_ROUTINE_ARRAY>();
  slots->make({3});
  slots->set_i_th(foreign(&nf_triple_i32), 0);
  slots->set_i_th(own, 2);
  void* stored = nullptr;
  std::memcpy(&stored, static_cast<unsigned char*>(slots->c_pointer()) + 8, sizeof stored);
  EXPECT_EQ(stored, own->c_pointer());

  Ref<NX_ROUTINE> read = slots->i_th(2);
  EXPECT_EQ(read->c_pointer(), own->c_pointer());
  EXPECT_EQ(read->routine(), nullptr);
  EXPECT_EQ(read->integer_32_item(Tuple::of(int32_t{41})), 42);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(read->routine(), own->routine());
  EXPECT_EQ(slots->i_th(0)->integer_32_item(Tuple::of(int32_t{5})), 15);
}

// ---------------------------------------------------------------------------------------
// The libffi records of the call.

TEST(NxRoutine, NewStructTypeHasTheRecordsSizeAndWordAlignment) {
  for (int32_t size : {1, 6, 12, 84}) {
    SCOPED_TRACE(size);
    ffi_type* t = NX_ROUTINE::new_struct_type(size);
    EXPECT_EQ(t->size, static_cast<size_t>(size));
    EXPECT_EQ(t->alignment, ffi_type_sint32.alignment);
    EXPECT_EQ(t->alignment, 4);
    EXPECT_EQ(t->type, FFI_TYPE_STRUCT);
    EXPECT_EQ(t->type, 13);
    EXPECT_EQ(t->elements, nullptr);
    std::free(t);
  }
}

// libffi refuses a structure type of size 0 with no elements; the call ends the process.
TEST(ForeignCallDeathTest, RefusedCallInterfaceEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto** types = static_cast<ffi_type**>(std::malloc(sizeof(ffi_type*)));
        auto** values = static_cast<void**>(std::malloc(sizeof(void*)));
        types[0] = NX_ROUTINE::new_struct_type(0);
        values[0] = nullptr;
        NX_ROUTINE::c_ffi_call(1, &ffi_type_void, nullptr, address_of(&nf_mark), types, values);
      },
      testing::ExitedWithCode(1), "ffi_prep_cif failed!");
}

// A refused allocation of a call's libffi records ends the process: the argument tables
// of a call with more arguments than a call keeps on its stack, and the structure type of
// a record.
TEST(ForeignCallDeathTest, RefusedAllocationsEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        test_support::fail_next_malloc_of(9 * sizeof(ffi_type*));
        pointer_from<NX_ROUTINE>(address_of(&nf_nine_digits))
            ->call(Tuple::of(uint32_t{1}, uint32_t{2}, uint32_t{3}, uint32_t{4}, uint32_t{5}, uint32_t{6}, uint32_t{7},
                             uint32_t{8}, uint32_t{9}));
      },
      testing::ExitedWithCode(1), testing::StrEq("No more memory\n"));
  EXPECT_EXIT(
      {
        test_support::fail_next_malloc_of(sizeof(ffi_type));
        NX_ROUTINE::new_struct_type(6);
      },
      testing::ExitedWithCode(1), testing::StrEq("No more memory\n"));
}

}  // namespace
}  // namespace cadenza::interop
