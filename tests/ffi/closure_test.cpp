// Own function pointers: closures made by NX_ROUTINE::make and called from C code compiled
// for this target (also from threads the runtime never saw), the operands that `callback`
// rebuilds from the raw argument area, the result write-back, the refusals, and the direct
// calls that run an own routine object without going through libffi.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bindings/record.h"
#include "interop/basic_pointers.h"
#include "interop/nx_routine.h"
#include "interop/nx_va_list.h"
#include "interop/nx_void_pointer.h"
#include "interop/real_96.h"
#include "interop/routine_registry.h"
#include "runtime/threads.h"
#include "tests/ffi/closure_support.h"
#include "tests/support/checks.h"
#include "tests/support/failing_allocation.h"

extern "C" {
struct nf_s6 {
  uint8_t b[6];
};
using nf_audio_fn = void (*)(void*, uint8_t*, int);
extern int32_t nf_mark_count;
void nf_mark(void);
int32_t nf_triple_i32(int32_t);
int32_t nf_apply_i32(int32_t (*)(int32_t), int32_t);
int32_t nf_va_sum_ints(int32_t, va_list);
void nf_call_audio(nf_audio_fn, void*, uint8_t*, int);
int nf_call_from_thread(nf_audio_fn, void*, int);
int nf_call_from_threads(nf_audio_fn, void*, int, int);
int nf_probe_after_call_from_thread(nf_audio_fn, int (*)(void));
void nf_call_void(void (*)(void));
int8_t nf_call_i8(int8_t (*)(void));
int32_t nf_call_i32(int32_t (*)(int32_t), int32_t);
int64_t nf_call_i64(int64_t (*)(void));
double nf_call_f64(double (*)(void));
signed char nf_call_bool(signed char (*)(int32_t), int32_t);
void* nf_call_ptr(void* (*)(void));
uint32_t nf_call_result_register(uint32_t (*)(void));
int32_t nf_call_s6(int32_t (*)(nf_s6, int32_t), int32_t);
void nf_call_mixed(void (*)(double, int64_t, char, short, signed char, unsigned char, int32_t), double, int64_t, char,
                   short, signed char, unsigned char, int32_t);
int nf_call_variadic(int (*)(int, void*, ...), int, void*);
}

namespace cadenza::interop {

// A 6-byte record, like struct nf_s6.
CADENZA_RECORD(T_CLOSURE_SIX, 6, 2)
};

// A record of no bytes, whose struct type libffi refuses.
CADENZA_RECORD(T_CLOSURE_EMPTY, 0, 1)
}
;

namespace {

using runtime::Kind;
using runtime::NullReferenceException;
using runtime::Routine;
using runtime::RoutineKind;
using runtime::Tuple;
using runtime::Value;

using ffi_test::closure_over;
using ffi_test::native;

// A routine object given by its operand types, result type and body.
Ref<Routine> raw_routine(RoutineKind kind, const std::vector<const TypeInfo*>& operands, const TypeInfo* result,
                         Routine::Body body) {
  return runtime::make_ref<Routine>(kind, runtime::tuple_type(operands), result, std::move(body));
}

const TypeInfo& int32_type() { return runtime::type_of<int32_t>(); }

template <class T>
void put(unsigned char* area, int32_t offset, const T& v) {
  std::memcpy(area + offset, &v, sizeof v);
}

template <class T>
T read_value(const void* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

using test_support::expect_refused;

// ---------------------------------------------------------------------------------------
// Operands from native callers.

// SDL's audio-callback shape: both addresses arrive as new pointer objects of the declared
// classes, the length is the 32-bit value at offset 8, and the routine runs in managed mode.
TEST(Closure, AudioCallbackShapeFromNativeCode) {
  int user = 0;
  uint8_t stream[16] = {};
  const TypeInfo* user_type = nullptr;
  const TypeInfo* stream_type = nullptr;
  void* user_seen = nullptr;
  void* stream_seen = nullptr;
  int32_t len_seen = -1;
  bool native_mode = true;
  auto audio = closure_over(runtime::make_procedure<Ref<NX_VOID_POINTER>, Ref<NX_NATURAL_8_POINTER>, int32_t>(
      [&](Ref<NX_VOID_POINTER> u, Ref<NX_NATURAL_8_POINTER> s, int32_t len) {
        user_type = &u->dynamic_type();
        stream_type = &s->dynamic_type();
        user_seen = u->c_pointer();
        stream_seen = s->c_pointer();
        len_seen = len;
        native_mode = runtime::is_in_native_mode();
        for (int32_t i = 0; i < len; ++i) s->set_i_th(static_cast<uint8_t>(0xA0 + i), i);
      }));
  nf_call_audio(native<nf_audio_fn>(audio), &user, stream, 12);

  EXPECT_EQ(user_type, &NX_VOID_POINTER::static_type());
  EXPECT_EQ(stream_type, &NX_NATURAL_8_POINTER::static_type());
  EXPECT_EQ(user_seen, &user);
  EXPECT_EQ(stream_seen, stream);
  EXPECT_EQ(len_seen, 12);
  EXPECT_FALSE(native_mode);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(stream[i], i < 12 ? 0xA0 + i : 0) << i;
}

// Each native call gets operands of its own addresses, also when the routine kept the
// pointer objects or the whole operand tuple of an earlier call: those keep what they saw.
TEST(Closure, OperandsARoutineKeptAreNotChangedByTheNextCall) {
  int users[3] = {};
  uint8_t streams[3][4] = {};
  std::vector<Ref<NX_VOID_POINTER>> kept_users;
  std::vector<Ref<runtime::Tuple>> kept_tuples;
  auto shape = runtime::make_procedure<Ref<NX_VOID_POINTER>, Ref<NX_NATURAL_8_POINTER>, int32_t>(
      [](Ref<NX_VOID_POINTER>, Ref<NX_NATURAL_8_POINTER>, int32_t) {});
  int32_t call = 0;
  auto audio = closure_over(runtime::make_ref<runtime::Routine>(
      runtime::RoutineKind::procedure, shape->operand_type(), nullptr, [&](runtime::Tuple& operands) {
        // The first call keeps the user pointer, the second the tuple, the third nothing.
        if (call == 0) kept_users.push_back(runtime::ref_static_cast<NX_VOID_POINTER>(operands.item(1).reference));
        if (call == 1) kept_tuples.push_back(runtime::ref_from_this(&operands));
        ++call;
        return runtime::Value();
      }));
  for (int i = 0; i < 3; ++i) nf_call_audio(native<nf_audio_fn>(audio), &users[i], streams[i], 10 + i);

  ASSERT_EQ(call, 3);
  EXPECT_EQ(kept_users[0]->c_pointer(), &users[0]);
  const runtime::Tuple& second = *kept_tuples[0];
  EXPECT_EQ(runtime::ref_cast<NX_POINTER>(second.item(1).reference)->c_pointer(), &users[1]);
  EXPECT_EQ(runtime::ref_cast<NX_POINTER>(second.item(2).reference)->c_pointer(), streams[1]);
  EXPECT_EQ(second.item(3).as<int32_t>(), 11);
}

// A routine with no operands reads nothing; a procedure writes no result.
TEST(Closure, RoutineWithNoOperands) {
  int runs = 0;
  auto c = closure_over(runtime::make_procedure<>([&runs] { ++runs; }));
  nf_call_void(native<void (*)()>(c));
  EXPECT_EQ(runs, 1);

  unsigned char result[8];
  std::memset(result, 0xAA, sizeof result);
  c->callback(result, nullptr);
  EXPECT_EQ(runs, 2);
  for (unsigned char b : result) EXPECT_EQ(b, 0xAA);
}

struct StepCase {
  const TypeInfo& type;
  std::vector<unsigned char> bytes;  // the operand's bytes at offset 0
  int32_t step;                      // where the next operand is read
};

// Each basic operand takes its own width at the offset and moves on by the table's step:
// 8 for the 64-bit kinds, 4 for all others (BOOLEAN, CHARACTER_8, INTEGER_8, INTEGER_16
// included). The bytes between the value and the next operand are never read.
TEST(Closure, BasicOperandsAdvanceByFourOrEight) {
  const std::vector<StepCase> cases = {
      {runtime::type_of<bool>(), {0x01}, 4},
      {runtime::type_of<char>(), {'Z'}, 4},
      {runtime::type_of<int8_t>(), {0x80}, 4},
      {runtime::type_of<uint8_t>(), {0xFE}, 4},
      {runtime::type_of<int16_t>(), {0x34, 0x92}, 4},
      {runtime::type_of<uint16_t>(), {0xFF, 0xEE}, 4},
      {runtime::type_of<int32_t>(), {1, 2, 3, 0x84}, 4},
      {runtime::type_of<uint32_t>(), {0xEF, 0xBE, 0xAD, 0xDE}, 4},
      {runtime::type_of<float>(), {0x00, 0x00, 0xC0, 0x3F}, 4},
      {runtime::type_of<int64_t>(), {1, 2, 3, 4, 5, 6, 7, 0x88}, 8},
      {runtime::type_of<uint64_t>(), {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8}, 8},
      {runtime::type_of<double>(), {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0xBF}, 8},
  };
  const int32_t next = 0x0BADCAFE;
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.type.name());
    Value first;
    int32_t second = 0;
    auto r = raw_routine(RoutineKind::procedure, {&c.type, &int32_type()}, nullptr, [&](Tuple& t) {
      first = t.item(1);
      second = t.item(2).as<int32_t>();
      return Value();
    });
    alignas(8) unsigned char raw[16];
    std::memset(raw, 0xCC, sizeof raw);
    std::memcpy(raw, c.bytes.data(), c.bytes.size());
    put(raw, c.step, next);
    closure_over(r)->callback(nullptr, raw);

    EXPECT_EQ(first.kind, c.type.kind());
    unsigned char expected[8] = {};
    std::memcpy(expected, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(std::memcmp(first.storage, expected, sizeof expected), 0);
    EXPECT_EQ(second, next);
  }
}

// The same steps against a real C caller: (double, int64, char, short, signed char, bool,
// int) sit at offsets 0, 8, 16, 20, 24, 28 and 32.
TEST(Closure, MixedWidthsFromNativeCode) {
  double d = 0;
  int64_t l = 0;
  char c = 0;
  int16_t s = 0;
  int8_t b = 0;
  bool flag = false;
  int32_t tail = 0;
  auto mixed = closure_over(runtime::make_procedure<double, int64_t, char, int16_t, int8_t, bool, int32_t>(
      [&](double d1, int64_t l1, char c1, int16_t s1, int8_t b1, bool f1, int32_t t1) {
        d = d1;
        l = l1;
        c = c1;
        s = s1;
        b = b1;
        flag = f1;
        tail = t1;
      }));
  nf_call_mixed(native<void (*)(double, int64_t, char, short, signed char, unsigned char, int32_t)>(mixed), -0.1,
                -1234567890123LL, 'q', -300, -7, 1, 0x13572468);
  EXPECT_EQ(d, -0.1);
  EXPECT_EQ(l, -1234567890123LL);
  EXPECT_EQ(c, 'q');
  EXPECT_EQ(s, -300);
  EXPECT_EQ(b, -7);
  EXPECT_TRUE(flag);
  EXPECT_EQ(tail, 0x13572468);
}

// A record operand views its bytes in place in the argument area and moves the offset on by
// the record's size rounded up to whole 4-byte slots, as a C caller passes it: 8 for 6 bytes.
TEST(Closure, RecordOperandViewsTheBytesInPlace) {
  void* view = nullptr;
  bool owns = true;
  std::vector<unsigned char> bytes;
  int32_t after = 0;
  auto c = closure_over(
      runtime::make_function<int32_t, Ref<T_CLOSURE_SIX>, int32_t>([&](Ref<T_CLOSURE_SIX> r, int32_t v) {
        view = r->internal_c_pointer();
        owns = r->is_allocated_memory();
        const auto* p = static_cast<const unsigned char*>(r->c_pointer());
        bytes.assign(p, p + 6);
        after = v;
        return int32_t{1};
      }));

  alignas(4) unsigned char raw[16];
  std::memset(raw, 0xCC, sizeof raw);
  const unsigned char six[6] = {1, 2, 3, 4, 5, 6};
  std::memcpy(raw, six, sizeof six);
  put(raw, 8, int32_t{0x11223344});
  int32_t result = 0;
  c->callback(&result, raw);
  EXPECT_EQ(view, raw);
  EXPECT_FALSE(owns);
  EXPECT_EQ(bytes, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(after, 0x11223344);
  EXPECT_EQ(result, 1);

  // A real C caller: the integer after the structure arrives whole.
  const int32_t tail = 0x5678ABCD;
  EXPECT_EQ(nf_call_s6(native<int32_t (*)(nf_s6, int32_t)>(c), tail), 1);
  EXPECT_EQ(bytes, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(after, tail);
}

// Pointer operands of classes without a narrower wrapper (NX_ROUTINE) arrive as the declared
// class; an NX_VA_LIST operand is the 4-byte list value at its offset.
TEST(Closure, FunctionAndListOperands) {
  const TypeInfo* routine_class = nullptr;
  bool knows_routine = true;
  void* list_value = nullptr;
  auto c = closure_over(runtime::make_function<int32_t, Ref<NX_ROUTINE>, Ref<NX_VA_LIST>, int32_t>(
      [&](Ref<NX_ROUTINE> f, Ref<NX_VA_LIST> list, int32_t count) {
        routine_class = &f->dynamic_type();
        knows_routine = static_cast<bool>(f->routine());
        list_value = list->direct_c_pointer();
        return f->integer_32_item(Tuple::of(count, list));
      }));
  alignas(4) unsigned char ints[12];
  put(ints, 0, int32_t{1});
  put(ints, 4, int32_t{20});
  put(ints, 8, int32_t{300});
  alignas(4) unsigned char raw[12];
  put(raw, 0, reinterpret_cast<void*>(&nf_va_sum_ints));
  put(raw, 4, static_cast<void*>(ints));
  put(raw, 8, int32_t{3});
  int32_t result = 0;
  c->callback(&result, raw);
  EXPECT_EQ(routine_class, &NX_ROUTINE::static_type());
  EXPECT_FALSE(knows_routine);
  EXPECT_EQ(list_value, ints);
  EXPECT_EQ(result, 321);
}

// An operand declared as the generic NX_POINTER [G] arrives as the pointer class of G, both
// from a native call and from a direct one.
TEST(Closure, GenericPointerOperandsArriveAsTheElementsPointerClass) {
  const TypeInfo* seen = nullptr;
  void* address = nullptr;
  auto c = closure_over(
      raw_routine(RoutineKind::procedure, {&pointer_type_over(runtime::type_of<int16_t>())}, nullptr, [&](Tuple& t) {
        seen = &t.item(1).reference->dynamic_type();
        address = runtime::ref_cast<NX_POINTER>(t.item(1).reference)->c_pointer();
        return Value();
      }));
  int16_t data[2] = {};
  alignas(4) unsigned char raw[4];
  put(raw, 0, static_cast<void*>(data));
  c->callback(nullptr, raw);
  EXPECT_EQ(seen, &NX_INTEGER_16_POINTER::static_type());
  EXPECT_EQ(address, data);

  seen = nullptr;
  c->call(Tuple::of(pointer_from<NX_VOID_POINTER>(data + 1)));
  EXPECT_EQ(seen, &NX_INTEGER_16_POINTER::static_type());
  EXPECT_EQ(address, data + 1);
}

// A routine that takes a variadic function's fixed arguments as one tuple: the inner tuple
// gets a third item, an NX_VA_LIST over the rest of the argument area (8 bytes in).
TEST(Closure, TupleFormEndsWithAListOverTheRemainingArguments) {
  const TypeInfo& fixed = runtime::tuple_type({&int32_type(), &NX_VOID_POINTER::static_type()});
  std::string inner_name;
  int32_t first = 0;
  void* second = nullptr;
  void* list_at = nullptr;
  int32_t ahead_int = 0;
  void* ahead_pointer = nullptr;
  std::string printed;
  auto r = raw_routine(RoutineKind::function, {&fixed}, &int32_type(), [&](Tuple& t) {
    auto inner = runtime::ref_cast<Tuple>(t.item(1).reference);
    inner_name = inner->dynamic_type().name();
    first = inner->item(1).as<int32_t>();
    second = runtime::ref_cast<NX_VOID_POINTER>(inner->item(2).reference)->c_pointer();
    auto list = runtime::ref_cast<NX_VA_LIST>(inner->item(3).reference);
    list_at = list->direct_c_pointer();
    // The area is the native caller's: read what precedes the list while it is alive.
    ahead_int = read_value<int32_t>(static_cast<unsigned char*>(list_at) - 8);
    ahead_pointer = read_value<void*>(static_cast<unsigned char*>(list_at) - 4);
    // Native code reads the remaining arguments through the list.
    char text[32] = {};
    pointer_from<NX_ROUTINE>(reinterpret_cast<void*>(&::vsnprintf))
        ->call(Tuple::of(pointer_from<NX_VOID_POINTER>(text), uint32_t{sizeof text},
                         pointer_from<NX_VOID_POINTER>(const_cast<char*>("%d %.1f %d")), list));
    printed = text;
    return Value::of(first + 1);
  });
  auto c = closure_over(r);

  int data = 0;
  EXPECT_EQ(nf_call_variadic(native<int (*)(int, void*, ...)>(c), 77, &data), 78);
  EXPECT_EQ(inner_name, "TUPLE [INTEGER_32, NX_VOID_POINTER, NX_VA_LIST]");
  EXPECT_EQ(first, 77);
  EXPECT_EQ(second, &data);
  EXPECT_EQ(printed, "11 2.5 -3");
  EXPECT_EQ(ahead_int, 77);
  EXPECT_EQ(ahead_pointer, &data);

  // With an argument area of known place: the list starts exactly at byte 8.
  alignas(8) unsigned char raw[24] = {};
  put(raw, 0, int32_t{5});
  put(raw, 4, static_cast<void*>(&data));
  put(raw, 8, int32_t{11});
  put(raw, 12, 2.5);
  put(raw, 20, int32_t{-3});
  int32_t result = 0;
  c->callback(&result, raw);
  EXPECT_EQ(list_at, raw + 8);
  EXPECT_EQ(result, 6);
  EXPECT_EQ(printed, "11 2.5 -3");
}

// Making one pointer object again over another routine of the tuple form gives the new
// routine its own inner tuple, not the one widened for the first routine.
TEST(Closure, MakeAgainWidensTheNewRoutinesTuple) {
  std::string inner_name;
  int32_t sum = 0;
  const auto tuple_routine = [&](const std::vector<const TypeInfo*>& fixed) {
    return raw_routine(RoutineKind::procedure, {&runtime::tuple_type(fixed)}, nullptr, [&](Tuple& t) {
      auto inner = runtime::ref_cast<Tuple>(t.item(1).reference);
      inner_name = inner->dynamic_type().name();
      sum = 0;
      for (int32_t i = 1; i < inner->count(); ++i) sum += inner->item(i).as<int32_t>();
      return Value();
    });
  };
  alignas(4) unsigned char raw[12] = {};
  put(raw, 0, int32_t{3});
  put(raw, 4, int32_t{4});
  auto c = runtime::make_ref<NX_ROUTINE>();
  c->make(tuple_routine({&int32_type()}));
  c->callback(nullptr, raw);
  EXPECT_EQ(inner_name, "TUPLE [INTEGER_32, NX_VA_LIST]");
  EXPECT_EQ(sum, 3);

  c->make(tuple_routine({&int32_type(), &int32_type()}));
  c->callback(nullptr, raw);
  EXPECT_EQ(inner_name, "TUPLE [INTEGER_32, INTEGER_32, NX_VA_LIST]");
  EXPECT_EQ(sum, 7);

  // The same when the routine comes from another pointer object.
  c->make_from_other(closure_over(tuple_routine({&int32_type()})));
  c->callback(nullptr, raw);
  EXPECT_EQ(inner_name, "TUPLE [INTEGER_32, NX_VA_LIST]");
  EXPECT_EQ(sum, 3);
}

// Operand types with no branch: the routine does not run.
TEST(Closure, UnsupportedOperandTypesRaiseBeforeTheRoutineRuns) {
  const std::vector<const TypeInfo*> types = {&REAL_96::static_type(), &runtime::type_of<void*>(),
                                              &runtime::type_of<char32_t>(), &runtime::any_type()};
  for (const TypeInfo* type : types) {
    SCOPED_TRACE(type->name());
    int runs = 0;
    auto c = closure_over(raw_routine(RoutineKind::procedure, {&int32_type(), type}, nullptr, [&](Tuple&) {
      ++runs;
      return Value();
    }));
    alignas(4) unsigned char raw[16] = {};
    expect_refused([&] { c->callback(nullptr, raw); }, "NX_ROUTINE.callback: " + type->name());
    EXPECT_EQ(runs, 0);
  }
}

// ---------------------------------------------------------------------------------------
// Results.

struct WriteBackCase {
  const char* what;
  Ref<Routine> routine;
  std::vector<unsigned char> written;
};

// The result goes to the start of the result area in its own width; the rest is untouched.
TEST(Closure, ResultsAreWrittenInTheirOwnWidth) {
  int32_t data = 0;
  void* address = &data;
  unsigned char address_bytes[4];
  std::memcpy(address_bytes, &address, 4);
  const std::vector<WriteBackCase> cases = {
      {"predicate true", runtime::make_function<bool>([] { return true; }), {1}},
      {"predicate false", runtime::make_function<bool>([] { return false; }), {0}},
      {"INTEGER_8", runtime::make_function<int8_t>([] { return int8_t{-2}; }), {0xFE}},
      {"INTEGER_16", runtime::make_function<int16_t>([] { return int16_t{-2}; }), {0xFE, 0xFF}},
      {"INTEGER_32", runtime::make_function<int32_t>([] { return 0x01020304; }), {4, 3, 2, 1}},
      {"INTEGER_64",
       runtime::make_function<int64_t>([] { return int64_t{-2}; }),
       {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"NATURAL_8", runtime::make_function<uint8_t>([] { return uint8_t{0x81}; }), {0x81}},
      {"NATURAL_16", runtime::make_function<uint16_t>([] { return uint16_t{0x8001}; }), {0x01, 0x80}},
      {"NATURAL_32", runtime::make_function<uint32_t>([] { return 0xDEADBEEFu; }), {0xEF, 0xBE, 0xAD, 0xDE}},
      {"NATURAL_64", runtime::make_function<uint64_t>([] { return uint64_t{1} << 63; }), {0, 0, 0, 0, 0, 0, 0, 0x80}},
      {"REAL_32", runtime::make_function<float>([] { return 1.5f; }), {0x00, 0x00, 0xC0, 0x3F}},
      {"REAL_64", runtime::make_function<double>([] { return -2.0; }), {0, 0, 0, 0, 0, 0, 0, 0xC0}},
      {"NX_VOID_POINTER",
       runtime::make_function<Ref<NX_VOID_POINTER>>([address] { return pointer_from<NX_VOID_POINTER>(address); }),
       {address_bytes[0], address_bytes[1], address_bytes[2], address_bytes[3]}},
      {"NX_VOID_POINTER over null",
       runtime::make_function<Ref<NX_VOID_POINTER>>([] { return pointer_from<NX_VOID_POINTER>(nullptr); }),
       {0, 0, 0, 0}},
      {"NX_INTEGER_32_ARRAY",
       runtime::make_function<Ref<NX_INTEGER_32_ARRAY>>(
           [address] { return pointer_from<NX_INTEGER_32_ARRAY>(address); }),
       {address_bytes[0], address_bytes[1], address_bytes[2], address_bytes[3]}},
  };
  for (const WriteBackCase& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char result[12];
    std::memset(result, 0xAA, sizeof result);
    closure_over(c.routine)->callback(result, nullptr);
    std::vector<unsigned char> expected = c.written;
    expected.resize(sizeof result, 0xAA);
    EXPECT_EQ(std::vector<unsigned char>(result, result + sizeof result), expected);
  }
}

// libffi hands each result to the native caller by the return type the closure was made with.
TEST(Closure, NativeCallersReceiveEachResultKind) {
  EXPECT_EQ(nf_call_i8(native<int8_t (*)()>(closure_over(runtime::make_function<int8_t>([] { return int8_t{-100}; })))),
            -100);
  EXPECT_EQ(nf_call_i64(native<int64_t (*)()>(
                closure_over(runtime::make_function<int64_t>([] { return int64_t{-0x123456789AB}; })))),
            -0x123456789AB);
  EXPECT_EQ(nf_call_f64(native<double (*)()>(closure_over(runtime::make_function<double>([] { return 0.1; })))), 0.1);

  auto odd = closure_over(runtime::make_function<bool, int32_t>([](int32_t v) { return v % 2 != 0; }));
  EXPECT_EQ(nf_call_bool(native<signed char (*)(int32_t)>(odd), 7), 1);
  EXPECT_EQ(nf_call_bool(native<signed char (*)(int32_t)>(odd), 8), 0);

  int32_t data = 0;
  auto pointer = closure_over(
      runtime::make_function<Ref<NX_VOID_POINTER>>([&data] { return pointer_from<NX_VOID_POINTER>(&data); }));
  EXPECT_EQ(nf_call_ptr(native<void* (*)()>(pointer)), &data);
  auto null = closure_over(
      runtime::make_function<Ref<NX_VOID_POINTER>>([] { return pointer_from<NX_VOID_POINTER>(nullptr); }));
  EXPECT_EQ(nf_call_ptr(native<void* (*)()>(null)), nullptr);

  // The closure's address handed to C code by a foreign call: the routine runs in managed
  // mode inside the native call, and the caller is back in managed mode afterwards.
  bool native_mode = true;
  auto twice = closure_over(runtime::make_function<int32_t, int32_t>([&native_mode](int32_t v) {
    native_mode = runtime::is_in_native_mode();
    return 2 * v;
  }));
  EXPECT_EQ(nf_call_i32(native<int32_t (*)(int32_t)>(twice), -21), -42);
  EXPECT_EQ(pointer_from<NX_ROUTINE>(reinterpret_cast<void*>(&nf_apply_i32))->integer_32_item(Tuple::of(twice, 50)),
            100);
  EXPECT_FALSE(native_mode);
  EXPECT_FALSE(runtime::is_in_native_mode());
}

// A result narrower than 32 bits fills the whole result register, extended by its sign
// (INTEGER_8, INTEGER_16, predicates) or by zeros (NATURAL_8, NATURAL_16).
TEST(Closure, NarrowResultsFillTheResultRegisterByTheirSignedness) {
  const struct {
    const char* what;
    Ref<Routine> routine;
    uint32_t register_value;
  } cases[] = {
      {"INTEGER_8 -100", runtime::make_function<int8_t>([] { return int8_t{-100}; }), 0xFFFFFF9Cu},
      {"INTEGER_8 100", runtime::make_function<int8_t>([] { return int8_t{100}; }), 0x00000064u},
      {"INTEGER_16 -1000", runtime::make_function<int16_t>([] { return int16_t{-1000}; }), 0xFFFFFC18u},
      {"NATURAL_8 200", runtime::make_function<uint8_t>([] { return uint8_t{200}; }), 0x000000C8u},
      {"NATURAL_16 0xFFFE", runtime::make_function<uint16_t>([] { return uint16_t{0xFFFE}; }), 0x0000FFFEu},
      {"predicate true", runtime::make_function<bool>([] { return true; }), 1u},
      {"predicate false", runtime::make_function<bool>([] { return false; }), 0u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(nf_call_result_register(native<uint32_t (*)()>(closure_over(c.routine))), c.register_value);
  }
}

// A result that the write-back cannot write raises after the routine ran and leaves the
// result area as it was.
TEST(Closure, UnwritableResultsRaiseAndLeaveTheResultArea) {
  int runs = 0;
  unsigned char result[8];
  const auto untouched = [&result] {
    for (unsigned char b : result) EXPECT_EQ(b, 0xAA);
  };

  std::memset(result, 0xAA, sizeof result);
  auto null = closure_over(runtime::make_function<Ref<NX_VOID_POINTER>>([&runs] {
    ++runs;
    return Ref<NX_VOID_POINTER>();
  }));
  EXPECT_THROW(null->callback(result, nullptr), NullReferenceException);
  EXPECT_EQ(runs, 1);
  untouched();

  // A result object that is no pointer, and a basic value of no row, are named by type.
  auto object = closure_over(raw_routine(RoutineKind::function, {}, &NX_VOID_POINTER::static_type(), [&runs](Tuple&) {
    ++runs;
    return Value::of(runtime::make_ref<Object>());
  }));
  expect_refused([&] { object->callback(result, nullptr); }, "NX_ROUTINE.create_c_function_pointer: ANY");
  auto character = closure_over(raw_routine(RoutineKind::function, {}, &int32_type(), [&runs](Tuple&) {
    ++runs;
    return Value::of('c');
  }));
  expect_refused([&] { character->callback(result, nullptr); }, "NX_ROUTINE.create_c_function_pointer: CHARACTER_8");

  // A record result gets a structure return type, but has no write-back.
  auto record = closure_over(runtime::make_function<Ref<T_CLOSURE_SIX>>([&runs] {
    ++runs;
    return runtime::make_ref<T_CLOSURE_SIX>();
  }));
  EXPECT_FALSE(record->is_null());
  expect_refused([&] { record->callback(result, nullptr); }, "NX_ROUTINE.create_c_function_pointer: T_CLOSURE_SIX");
  EXPECT_EQ(runs, 4);
  untouched();
}

// A result type with no native return type: make raises, no closure is made and nothing is
// registered, though the routine object is kept.
TEST(Closure, UnsupportedResultTypeMakesNoClosure) {
  const std::vector<const TypeInfo*> types = {&runtime::type_of<char>(), &runtime::type_of<char32_t>(),
                                              &runtime::type_of<void*>(), &REAL_96::static_type(),
                                              &runtime::any_type()};
  for (const TypeInfo* type : types) {
    SCOPED_TRACE(type->name());
    auto r = raw_routine(RoutineKind::function, {}, type, [](Tuple&) { return Value(); });
    auto p = runtime::make_ref<NX_ROUTINE>();
    const std::size_t registered = RoutineRegistry::instance().size();
    expect_refused([&] { p->make(r); }, "NX_ROUTINE.create_c_function_pointer: " + type->name());
    EXPECT_EQ(RoutineRegistry::instance().size(), registered);
    EXPECT_TRUE(p->is_null());
    EXPECT_EQ(p->routine(), r);
  }
}

// Every make makes a new closure: two addresses, both registered, both running the one
// routine object.
TEST(Closure, TwoMakesOnOneRoutineGiveTwoRegisteredClosures) {
  std::vector<int32_t> seen;
  auto r = runtime::make_function<int32_t, int32_t>([&seen](int32_t v) {
    seen.push_back(v);
    return v;
  });
  const std::size_t registered = RoutineRegistry::instance().size();
  auto a = closure_over(r);
  auto b = closure_over(r);
  ASSERT_FALSE(a->is_null());
  ASSERT_FALSE(b->is_null());
  EXPECT_NE(a->c_pointer(), b->c_pointer());
  EXPECT_EQ(RoutineRegistry::instance().size(), registered + 2);
  EXPECT_EQ(RoutineRegistry::instance().find(a->c_pointer()), r);
  EXPECT_EQ(RoutineRegistry::instance().find(b->c_pointer()), r);
  EXPECT_EQ(a->routine(), r);
  EXPECT_EQ(b->routine(), r);
  EXPECT_EQ(a->byte_count(), 0);

  EXPECT_EQ(nf_call_i32(native<int32_t (*)(int32_t)>(a), 1), 1);
  EXPECT_EQ(nf_call_i32(native<int32_t (*)(int32_t)>(b), 2), 2);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(RoutineRegistry::instance().find(nullptr), nullptr);
}

// The registry grows past its first capacity while another thread finds the closures made
// so far: each address, through a new pointer object, runs its own routine.
TEST(Closure, RegistryGrowsWhileAnotherThreadLooksUp) {
  constexpr int32_t count = 16 * static_cast<int32_t>(RoutineRegistry::initial_capacity);
  std::vector<std::atomic<void*>> addresses(count);
  std::atomic<int32_t> made{0};
  std::atomic<int32_t> wrong{0};
  std::atomic<int32_t> lookups{0};
  std::thread reader([&] {
    int32_t k = 0;
    for (int32_t n = 0; n < count || k < count;) {
      n = made.load(std::memory_order_acquire);
      if (n == 0) continue;
      const int32_t i = k++ % n;
      void* address = addresses[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
      if (pointer_from<NX_ROUTINE>(address)->integer_32_item(Tuple::of(int32_t{1000})) != 1000 + i) ++wrong;
      if (RoutineRegistry::instance().find(address) == nullptr) ++wrong;
      ++lookups;
    }
  });
  std::vector<Ref<NX_ROUTINE>> closures;
  for (int32_t i = 0; i < count; ++i) {
    closures.push_back(closure_over(runtime::make_function<int32_t, int32_t>([i](int32_t v) { return v + i; })));
    addresses[static_cast<std::size_t>(i)].store(closures.back()->c_pointer(), std::memory_order_relaxed);
    made.store(i + 1, std::memory_order_release);
  }
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GE(lookups.load(), count);
  EXPECT_GE(RoutineRegistry::instance().size(), static_cast<std::size_t>(count));
  // Every closure, the first ones too, is still found after the growth.
  for (int32_t i = 0; i < count; ++i)
    EXPECT_EQ(nf_call_i32(native<int32_t (*)(int32_t)>(closures[static_cast<std::size_t>(i)]), 5), 5 + i) << i;
}

// ---------------------------------------------------------------------------------------
// Direct calls: an own routine object is run without libffi.

// A pointer made from an own closure's address finds the routine object in the registry on
// its first call and keeps it: later calls neither look it up again nor use the address,
// so re-pointing the object at a foreign function still runs the routine.
TEST(DirectCall, OwnClosureAddressRunsTheRoutineAndCachesIt) {
  int runs = 0;
  Tuple* handed = nullptr;
  auto r = raw_routine(RoutineKind::procedure, {&int32_type()}, nullptr, [&](Tuple& t) {
    ++runs;
    handed = &t;
    return Value();
  });
  auto own = closure_over(r);
  auto p = pointer_from<NX_ROUTINE>(own->c_pointer());
  ASSERT_EQ(p->routine(), nullptr);

  auto args = Tuple::of(int32_t{5});
  p->call(args);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(handed, args.get());  // the caller's own tuple: no native call rebuilt it
  EXPECT_EQ(p->routine(), r);

  const int32_t marks = nf_mark_count;
  p->make_from_pointer(reinterpret_cast<void*>(&nf_mark));
  p->call(args);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(nf_mark_count, marks);
  EXPECT_EQ(p->routine(), r);

  // Another object over the same address does its own first lookup.
  auto other = pointer_from<NX_ROUTINE>(own->c_pointer());
  EXPECT_EQ(other->routine(), nullptr);
  other->call(args);
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(other->routine(), r);
}

// Arguments that already have the operand types are handed over as the same tuple; others
// are copied into a new operand tuple.
TEST(DirectCall, MatchingArgumentsAreTheOperandTupleItself) {
  Tuple* handed = nullptr;
  void* address = nullptr;
  auto own = closure_over(
      raw_routine(RoutineKind::procedure, {&int32_type(), &NX_VOID_POINTER::static_type()}, nullptr, [&](Tuple& t) {
        handed = &t;
        address = runtime::ref_cast<NX_POINTER>(t.item(2).reference)->c_pointer();
        return Value();
      }));
  int32_t data = 0;
  auto matching = Tuple::of(int32_t{1}, pointer_from<NX_VOID_POINTER>(&data));
  own->call(matching);
  EXPECT_EQ(handed, matching.get());

  auto other = Tuple::of(int32_t{1}, pointer_from<NX_INTEGER_32_POINTER>(&data));
  own->call(other);
  EXPECT_NE(handed, other.get());
  EXPECT_EQ(address, &data);
}

// Pointer operands are new objects of the declared class's wrapper over the argument's
// address; basic values are copied; a variadic list is the caller's object; an NX_ROUTINE
// operand is an NX_ROUTINE.
TEST(DirectCall, CreateArgsBuildsPointerOperandsOverTheSameAddresses) {
  auto own = closure_over(raw_routine(RoutineKind::procedure,
                                      {&NX_NATURAL_8_POINTER::static_type(), &runtime::type_of<int64_t>(),
                                       &NX_VA_LIST::static_type(), &NX_ROUTINE::static_type()},
                                      nullptr, [](Tuple&) { return Value(); }));
  unsigned char bytes[4] = {};
  auto given = pointer_from<NX_VOID_POINTER>(bytes);
  auto list = runtime::make_ref<NX_VA_LIST>();
  auto args = Tuple::of(given, int64_t{-5}, list, pointer_from<NX_VOID_POINTER>(reinterpret_cast<void*>(&nf_mark)));

  Ref<Tuple> operands = own->create_args(args);
  ASSERT_FALSE(operands == args);
  EXPECT_EQ(operands->dynamic_type().name(), "TUPLE [NX_NATURAL_8_POINTER, INTEGER_64, NX_VA_LIST, NX_ROUTINE]");
  auto bytes_operand = runtime::ref_cast<NX_NATURAL_8_POINTER>(operands->item(1).reference);
  ASSERT_TRUE(bytes_operand);
  EXPECT_FALSE(Ref<NX_POINTER>(bytes_operand) == Ref<NX_POINTER>(given));
  EXPECT_EQ(bytes_operand->c_pointer(), bytes);
  EXPECT_EQ(bytes_operand->byte_count(), given->byte_count());
  EXPECT_EQ(operands->item(2).as<int64_t>(), -5);
  EXPECT_EQ(operands->item(3).reference, Ref<Object>(list));
  auto function_operand = runtime::ref_cast<NX_ROUTINE>(operands->item(4).reference);
  ASSERT_TRUE(function_operand);
  EXPECT_EQ(function_operand->c_pointer(), reinterpret_cast<void*>(&nf_mark));
}

// In the tuple form the arguments become the one inner tuple: as they are when they conform
// (also with more items than declared), else in a widened tuple of the declared items plus
// the extra ones.
TEST(DirectCall, CreateArgsOfTheTupleForm) {
  const TypeInfo& fixed = runtime::tuple_type({&int32_type(), &NX_VOID_POINTER::static_type()});
  auto own = closure_over(raw_routine(RoutineKind::procedure, {&fixed}, nullptr, [](Tuple&) { return Value(); }));
  int32_t data = 0;

  auto exact = Tuple::of(int32_t{1}, pointer_from<NX_VOID_POINTER>(&data), 2.5);
  Ref<Tuple> wrapped = own->create_args(exact);
  ASSERT_EQ(wrapped->count(), 1);
  EXPECT_EQ(wrapped->item(1).reference, Ref<Object>(exact));

  auto other = Tuple::of(int32_t{1}, pointer_from<NX_NATURAL_8_POINTER>(&data), 2.5);
  Ref<Tuple> widened = own->create_args(other);
  ASSERT_EQ(widened->count(), 1);
  auto inner = runtime::ref_cast<Tuple>(widened->item(1).reference);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->dynamic_type().name(), "TUPLE [INTEGER_32, NX_VOID_POINTER, REAL_64]");
  EXPECT_EQ(inner->item(1).as<int32_t>(), 1);
  auto p = runtime::ref_cast<NX_VOID_POINTER>(inner->item(2).reference);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->c_pointer(), &data);
  EXPECT_EQ(inner->item(3).as<double>(), 2.5);
}

// Operands that create_args cannot build: the routine object does not run.
TEST(DirectCall, CreateArgsRefusesOperandsItCannotBuild) {
  int runs = 0;
  const auto counting = [&runs](Tuple&) {
    ++runs;
    return Value();
  };
  auto real = closure_over(raw_routine(RoutineKind::procedure, {&REAL_96::static_type()}, nullptr, counting));
  auto record = closure_over(raw_routine(RoutineKind::procedure, {&T_CLOSURE_SIX::static_type()}, nullptr, counting));
  auto pointer = closure_over(
      raw_routine(RoutineKind::procedure, {&NX_VOID_POINTER::static_type()}, nullptr, counting));
  int32_t data = 0;
  auto args = Tuple::of(pointer_from<NX_VOID_POINTER>(&data));
  expect_refused([&] { real->call(args); }, "NX_ROUTINE.create_args: REAL_96");
  expect_refused([&] { record->call(args); }, "NX_ROUTINE.create_args: T_CLOSURE_SIX");
  // An argument that is no pointer object where a pointer operand is declared.
  EXPECT_THROW(pointer->call(Tuple::of(REAL_96::from(1.0L))), runtime::Exception);
  EXPECT_EQ(runs, 0);
}

// integer_32_item and pointer_item run the routine object directly; pointer_item answers
// the routine's own result object, null included. A routine of the wrong kind is refused
// before it runs.
TEST(DirectCall, IntegerAndPointerItems) {
  int runs = 0;
  auto times_seven = closure_over(runtime::make_function<int32_t, int32_t>([&runs](int32_t v) {
    ++runs;
    return 7 * v;
  }));
  EXPECT_EQ(pointer_from<NX_ROUTINE>(times_seven->c_pointer())->integer_32_item(Tuple::of(int32_t{6})), 42);

  int32_t data = 0;
  auto kept = pointer_from<NX_INTEGER_32_POINTER>(&data);
  auto answer = closure_over(runtime::make_function<Ref<NX_INTEGER_32_POINTER>, bool>([&](bool give) {
    ++runs;
    return give ? kept : Ref<NX_INTEGER_32_POINTER>();
  }));
  EXPECT_EQ(answer->pointer_item(Tuple::of(true)), kept);
  EXPECT_EQ(answer->pointer_item(Tuple::of(false)), nullptr);
  EXPECT_EQ(runs, 3);

  // call drops a function's result.
  times_seven->call(Tuple::of(int32_t{1}));
  EXPECT_EQ(runs, 4);

  auto procedure = closure_over(runtime::make_procedure<int32_t>([&runs](int32_t) { ++runs; }));
  auto wide = closure_over(runtime::make_function<int64_t, int32_t>([&runs](int32_t) {
    ++runs;
    return int64_t{0};
  }));
  const auto args = Tuple::of(int32_t{1});
  expect_refused([&] { procedure->integer_32_item(args); },
                 "NX_ROUTINE.integer_32_item: PROCEDURE [TUPLE [INTEGER_32]]");
  expect_refused([&] { wide->integer_32_item(args); },
                 "NX_ROUTINE.integer_32_item: FUNCTION [TUPLE [INTEGER_32], INTEGER_64]");
  expect_refused([&] { times_seven->pointer_item(args); },
                 "NX_ROUTINE.pointer_item: FUNCTION [TUPLE [INTEGER_32], INTEGER_32]");
  expect_refused([&] { procedure->pointer_item(args); }, "NX_ROUTINE.pointer_item: PROCEDURE [TUPLE [INTEGER_32]]");
  EXPECT_EQ(runs, 4);
}

// ---------------------------------------------------------------------------------------
// Threads.

struct CallStats {
  std::atomic<int32_t> calls{0};
  std::atomic<int64_t> length_sum{0};
  std::atomic<int32_t> unattached{0};
  std::atomic<int32_t> in_native_mode{0};
  std::atomic<int32_t> on_main_thread{0};
};

Ref<NX_ROUTINE> counting_audio_callback(CallStats& stats, std::thread::id main) {
  return closure_over(runtime::make_procedure<Ref<NX_VOID_POINTER>, Ref<NX_NATURAL_8_POINTER>, int32_t>(
      [&stats, main](Ref<NX_VOID_POINTER>, Ref<NX_NATURAL_8_POINTER> stream, int32_t len) {
        if (!runtime::is_current_thread_attached()) ++stats.unattached;
        if (runtime::is_in_native_mode()) ++stats.in_native_mode;
        if (std::this_thread::get_id() == main) ++stats.on_main_thread;
        stream->set_i_th(static_cast<uint8_t>(len), 0);
        stats.length_sum += len;
        ++stats.calls;
      }));
}

// A thread started by C code is registered on its first call into a closure and only then:
// fifty calls from it add exactly one registered thread.
TEST(ClosureThreads, NativeThreadRegistersOnceOnItsFirstCall) {
  CallStats stats;
  auto c = counting_audio_callback(stats, std::this_thread::get_id());
  int user = 0;
  uint8_t stream[4] = {};

  const int32_t before = runtime::attached_thread_count();
  nf_call_audio(native<nf_audio_fn>(c), &user, stream, 3);  // the main thread is registered already
  EXPECT_EQ(runtime::attached_thread_count(), before);

  ASSERT_EQ(nf_call_from_thread(native<nf_audio_fn>(c), &user, 50), 0);
  EXPECT_EQ(runtime::attached_thread_count(), before + 1);
  EXPECT_EQ(stats.calls.load(), 51);
  EXPECT_EQ(stats.length_sum.load(), 3 + 49 * 50 / 2);
  EXPECT_EQ(stats.unattached.load(), 0);
  EXPECT_EQ(stats.in_native_mode.load(), 0);
  EXPECT_EQ(stats.on_main_thread.load(), 1);
}

// A native thread runs the routine in managed mode and is back in native mode once the call
// has returned to its native code.
TEST(ClosureThreads, ANativeThreadIsInNativeModeAgainAfterItsCall) {
  CallStats stats;
  auto c = counting_audio_callback(stats, std::this_thread::get_id());
  const auto probe = +[]() -> int { return runtime::is_in_native_mode() ? 1 : 0; };
  EXPECT_EQ(nf_probe_after_call_from_thread(native<nf_audio_fn>(c), probe), 1) << "the thread was left in managed mode";
  EXPECT_EQ(stats.calls.load(), 1);
  EXPECT_EQ(stats.in_native_mode.load(), 0);

  // The runtime's own thread is back in managed mode after a native caller's call.
  uint8_t stream[4] = {};
  nf_call_audio(native<nf_audio_fn>(c), nullptr, stream, 1);
  EXPECT_FALSE(runtime::is_in_native_mode());
}

// Four native threads call one closure a thousand times each, all at once.
TEST(ClosureThreads, FourNativeThreadsCallAtOnce) {
  CallStats stats;
  auto c = counting_audio_callback(stats, std::this_thread::get_id());
  const int32_t before = runtime::attached_thread_count();
  ASSERT_EQ(nf_call_from_threads(native<nf_audio_fn>(c), nullptr, 4, 1000), 0);
  EXPECT_EQ(stats.calls.load(), 4000);
  EXPECT_EQ(stats.length_sum.load(), 4 * (999 * 1000 / 2));
  EXPECT_EQ(stats.unattached.load(), 0);
  EXPECT_EQ(stats.in_native_mode.load(), 0);
  EXPECT_EQ(stats.on_main_thread.load(), 0);
  EXPECT_EQ(runtime::attached_thread_count(), before + 4);
}

// ---------------------------------------------------------------------------------------
// Exceptions that leave a callback.

// Nothing may unwind through the native caller: an exception leaving the routine ends the
// process with its message, whether `callback` raised it or the routine object did.
TEST(ClosureDeathTest, ExceptionLeavingACallbackEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto c = closure_over(runtime::make_function<int32_t, Ref<REAL_96>>([](Ref<REAL_96>) { return int32_t{0}; }));
        nf_call_i32(native<int32_t (*)(int32_t)>(c), 5);
      },
      testing::ExitedWithCode(1), "NX_ROUTINE\\.callback: REAL_96");
  EXPECT_EXIT(
      {
        auto c = closure_over(runtime::make_function<int32_t, int32_t>(
            [](int32_t) -> int32_t { throw runtime::Exception("the routine object failed"); }));
        nf_call_i32(native<int32_t (*)(int32_t)>(c), 5);
      },
      testing::ExitedWithCode(1), "the routine object failed");
}

// A closure whose call interface libffi refuses ends the process with the fixed message.
TEST(ClosureDeathTest, RefusedCallInterfaceEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(closure_over(runtime::make_function<Ref<T_CLOSURE_EMPTY>>([] { return Ref<T_CLOSURE_EMPTY>(); })),
              testing::ExitedWithCode(1), testing::StrEq("ffi_prep_cif failed\n"));
}

// A refused allocation of the closure machinery ends the process: the call interface of a
// closure, and the structure type of a record result.
TEST(ClosureDeathTest, RefusedAllocationsEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        test_support::fail_next_malloc_of(sizeof(ffi_cif));
        closure_over(runtime::make_function<int32_t>([] { return int32_t{1}; }));
      },
      testing::ExitedWithCode(1), testing::StrEq("No more memory\n"));
  EXPECT_EXIT(
      {
        test_support::fail_next_malloc_of(sizeof(ffi_type));
        closure_over(runtime::make_function<Ref<T_CLOSURE_SIX>>([] { return Ref<T_CLOSURE_SIX>(); }));
      },
      testing::ExitedWithCode(1), testing::StrEq("No more memory\n"));
}

// A BOOLEAN operand is true for any byte but 0 that the native caller passes.
TEST(Closure, BooleanOperandIsTrueForAnyByteButZero) {
  bool seen = false;
  auto c = closure_over(runtime::make_procedure<bool>([&seen](bool b) { seen = b; }));
  alignas(4) unsigned char raw[4] = {0x02, 0, 0, 0};
  c->callback(nullptr, raw);
  EXPECT_TRUE(seen);
  raw[0] = 0;
  c->callback(nullptr, raw);
  EXPECT_FALSE(seen);
}

// A direct call with fewer arguments than the routine has operands is refused before it runs.
TEST(DirectCall, TooFewArgumentsAreRefused) {
  bool ran = false;
  auto c = closure_over(runtime::make_procedure<int32_t, int32_t>([&ran](int32_t, int32_t) { ran = true; }));
  auto r = pointer_from<NX_ROUTINE>(c->c_pointer());
  expect_refused([&] { r->call(Tuple::of(int8_t{1})); },
                 "NX_ROUTINE.create_args: too few arguments for TUPLE [INTEGER_32, INTEGER_32]");
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace cadenza::interop
