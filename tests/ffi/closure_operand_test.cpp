// Operands of native calls into closures: the operand tuple and pointer objects that a
// closure keeps from one call for the next, and the pointer class chosen for an operand
// whose wrapper class registers late.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bindings/record.h"
#include "interop/nx_routine.h"
#include "interop/nx_void_pointer.h"
#include "interop/routine_call_support.h"
#include "tests/ffi/closure_support.h"

extern "C" {
using nf_audio_fn = void (*)(void*, uint8_t*, int);
int32_t nf_not_i32(int32_t);
void nf_call_audio(nf_audio_fn, void*, uint8_t*, int);
}

namespace cadenza::interop {

// A record class with no wrappers hook: NX_CLASS_POINTER [T_LATE_RECORD] exists only once a
// test names it.
class T_LATE_RECORD final : public bindings::NX_RECORD<T_LATE_RECORD, 4, 4> {
 public:
  static const TypeInfo& static_type() {
    static const TypeInfo& t = runtime::TypeRegistry::define({.class_name = "T_LATE_RECORD",
                                                              .parents = {&NX_CLASS::static_type()},
                                                              .factory = &runtime::create_instance<T_LATE_RECORD>});
    return t;
  }
};

namespace {

using runtime::Routine;
using runtime::RoutineKind;
using runtime::Tuple;
using runtime::Value;

using ffi_test::closure_over;
using ffi_test::native;

using Unary = int32_t (*)(int32_t);
using Apply = int32_t (*)(Unary, int32_t);

// The function operand of each native call runs the function that call passed, whatever
// the operand object of the call before ran: own closures and C functions, in turn.
TEST(ClosureOperands, EachCallsFunctionOperandRunsTheFunctionItWasGiven) {
  auto apply = closure_over(runtime::make_function<int32_t, Ref<NX_ROUTINE>, int32_t>(
      [](Ref<NX_ROUTINE> f, int32_t v) { return f->integer_32_item(Tuple::of(v)); }));
  auto triple = closure_over(runtime::make_function<int32_t, int32_t>([](int32_t v) { return 3 * v; }));
  auto times_seven = closure_over(runtime::make_function<int32_t, int32_t>([](int32_t v) { return 7 * v; }));
  const struct {
    const char* what;
    Unary f;
    int32_t result;
  } calls[] = {
      {"own triple", native<Unary>(triple), 15},
      {"C not, after an own closure", &nf_not_i32, -6},
      {"own times seven, after a C function", native<Unary>(times_seven), 35},
      {"own triple, after another own closure", native<Unary>(triple), 15},
      {"C not, once more", &nf_not_i32, -6},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(native<Apply>(apply)(c.f, 5), c.result);
  }
}

// While nothing but the closure holds them, one call's operand tuple and pointer objects
// are the next call's, moved to its addresses: no call leaves a tuple behind.
TEST(ClosureOperands, ACallReusesTheOperandsOfTheCallBefore) {
  std::vector<const Tuple*> tuples;
  std::vector<const Object*> users;
  std::vector<void*> addresses;
  auto shape = runtime::make_procedure<Ref<NX_VOID_POINTER>, Ref<NX_NATURAL_8_POINTER>, int32_t>(
      [](Ref<NX_VOID_POINTER>, Ref<NX_NATURAL_8_POINTER>, int32_t) {});
  auto audio = closure_over(
      runtime::make_ref<Routine>(RoutineKind::procedure, shape->operand_type(), nullptr, [&](Tuple& operands) {
        tuples.push_back(&operands);
        users.push_back(operands.item(1).reference.get());
        addresses.push_back(runtime::ref_cast<NX_POINTER>(operands.item(1).reference)->c_pointer());
        return Value();
      }));
  int users_data[3] = {};
  uint8_t stream[4] = {};
  for (int& user : users_data) nf_call_audio(native<nf_audio_fn>(audio), &user, stream, 4);

  ASSERT_EQ(tuples.size(), 3u);
  EXPECT_EQ(tuples[1], tuples[0]);
  EXPECT_EQ(tuples[2], tuples[0]);
  EXPECT_EQ(users[2], users[0]);
  EXPECT_EQ(addresses, (std::vector<void*>{&users_data[0], &users_data[1], &users_data[2]}));
}

// An operand class asked for before its wrapper class registered gets the declared class
// for now, and the wrapper once it exists.
TEST(PointerOperandClass, AnAnswerFromBeforeTheWrapperRegisteredIsNotKept) {
  const TypeInfo& declared = pointer_type_over(T_LATE_RECORD::static_type());
  EXPECT_EQ(pointer_operand_class(declared), &declared);

  const TypeInfo& wrapper = NX_CLASS_POINTER<T_LATE_RECORD>::static_type();
  EXPECT_EQ(pointer_operand_class(declared), &wrapper);
  const TypeInfo* seen = nullptr;
  auto c = closure_over(
      runtime::make_ref<Routine>(RoutineKind::procedure, runtime::tuple_type({&declared}), nullptr, [&seen](Tuple& t) {
        seen = &t.item(1).reference->dynamic_type();
        return Value();
      }));
  int32_t data = 0;
  void* raw[1] = {&data};
  c->callback(nullptr, raw);
  EXPECT_EQ(seen, &wrapper);
}

}  // namespace
}  // namespace cadenza::interop
