// Routine objects: their kinds, operand tuple types, result types and type names, and
// running them with an operand tuple.

#include "runtime/routine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cadenza::runtime {
namespace {

struct KindCase {
  const char* what;
  Ref<Routine> routine;
  RoutineKind kind;
  const TypeInfo* result;
  std::string operands;
  std::string name;
};

TEST(Routine, KindsOperandTypesAndResultTypes) {
  const std::vector<KindCase> cases = {
      {"procedure", make_procedure<int32_t, double>([](int32_t, double) {}), RoutineKind::procedure, nullptr,
       "TUPLE [INTEGER_32, REAL_64]", "PROCEDURE [TUPLE [INTEGER_32, REAL_64]]"},
      {"procedure without operands", make_procedure<>([] {}), RoutineKind::procedure, nullptr, "TUPLE",
       "PROCEDURE [TUPLE]"},
      {"function", make_function<int64_t, int8_t, Ref<Object>>([](int8_t, Ref<Object>) { return int64_t{0}; }),
       RoutineKind::function, &type_of<int64_t>(), "TUPLE [INTEGER_8, ANY]",
       "FUNCTION [TUPLE [INTEGER_8, ANY], INTEGER_64]"},
      {"function with a reference result", make_function<Ref<Tuple>>([] { return Ref<Tuple>(); }),
       RoutineKind::function, &any_type(), "TUPLE", "FUNCTION [TUPLE, ANY]"},
      {"predicate", make_function<bool, uint16_t>([](uint16_t) { return true; }), RoutineKind::predicate,
       &type_of<bool>(), "TUPLE [NATURAL_16]", "PREDICATE [TUPLE [NATURAL_16]]"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.routine->kind(), c.kind);
    EXPECT_EQ(c.routine->is_function(), c.kind != RoutineKind::procedure);
    EXPECT_EQ(c.routine->result_type(), c.result);
    EXPECT_EQ(c.routine->operand_type().name(), c.operands);
    EXPECT_EQ(c.routine->operand_type().class_name(), "TUPLE");
    EXPECT_EQ(c.routine->dynamic_type().name(), c.name);
  }
  // One operand signature is one operand tuple type.
  auto procedure = make_procedure<int32_t>([](int32_t) {});
  auto predicate = make_function<bool, int32_t>([](int32_t) { return false; });
  EXPECT_EQ(&procedure->operand_type(), &predicate->operand_type());
}

// Typed routines take their operands from the tuple's items in order and answer their
// result as a value of the declared kind; a procedure answers the default value.
TEST(Routine, RunTakesTheOperandsInOrder) {
  std::vector<std::string> seen;
  auto procedure = make_procedure<int32_t, char, Ref<Object>>(
      [&seen](int32_t i, char c, Ref<Object> o) { seen.push_back(std::to_string(i) + c + (o ? "+" : "-")); });
  auto object = make_ref<Object>();
  Value answer = procedure->run(*Tuple::of(int32_t{-4}, 'x', object));
  EXPECT_EQ(seen, (std::vector<std::string>{"-4x+"}));
  EXPECT_EQ(answer.kind, Kind::REFERENCE);
  EXPECT_FALSE(answer.reference);

  auto difference = make_function<int64_t, int64_t, int32_t>([](int64_t a, int32_t b) { return a - b; });
  Value d = difference->run(*Tuple::of(int64_t{1} << 40, int32_t{1}));
  EXPECT_EQ(d.kind, Kind::INTEGER_64);
  EXPECT_EQ(d.as<int64_t>(), (int64_t{1} << 40) - 1);

  auto is_even = make_function<bool, int32_t>([](int32_t v) { return v % 2 == 0; });
  Value yes = is_even->run(*Tuple::of(int32_t{10}));
  Value no = is_even->run(*Tuple::of(int32_t{7}));
  EXPECT_EQ(yes.kind, Kind::BOOLEAN);
  EXPECT_TRUE(yes.as<bool>());
  EXPECT_FALSE(no.as<bool>());

  auto same = make_function<Ref<Object>, Ref<Object>>([](Ref<Object> o) { return o; });
  EXPECT_EQ(same->run(*Tuple::of(object)).reference, object);
}

// A class with its own type, and a descendant that inherits it.
class Shape : public Object {
  CADENZA_OBJECT
};
const TypeInfo& Shape::static_type() {
  static const TypeInfo& t = TypeRegistry::define(
      {.class_name = "TEST_SHAPE", .parents = {&any_type()}, .factory = &create_instance<Shape>});
  return t;
}
class Circle final : public Shape {
 public:
  int32_t radius = 7;
};

// A procedure over one operand of class C that keeps what arrived.
template <class C>
Ref<Routine> receiver(Ref<Object>& arrived) {
  return make_procedure<Ref<C>>([&arrived](Ref<C> o) { arrived = o; });
}

// An operand of a declared class arrives as that object when the object is one, and as a
// null reference otherwise, whatever run-time type the object reports.
TEST(Routine, ReferenceOperandsArriveOnlyAsObjectsOfTheirClass) {
  Ref<Object> arrived;
  auto tuple = Tuple::of(int32_t{1});
  auto routine = make_procedure<>([] {});
  auto shape = make_ref<Shape>();
  auto circle = make_ref<Circle>();
  auto plain = make_ref<Object>();
  const struct {
    const char* what;
    Ref<Routine> receiver;
    Ref<Object> given;
    bool arrives;
  } cases[] = {
      {"a tuple as a tuple", receiver<Tuple>(arrived), tuple, true},
      {"a plain object as a tuple", receiver<Tuple>(arrived), plain, false},
      {"a routine as a tuple", receiver<Tuple>(arrived), routine, false},
      {"a routine as a routine", receiver<Routine>(arrived), routine, true},
      {"a plain object as a routine", receiver<Routine>(arrived), plain, false},
      {"a plain object as an object", receiver<Object>(arrived), plain, true},
      {"a circle as a shape", receiver<Shape>(arrived), circle, true},
      {"a circle as a circle", receiver<Circle>(arrived), circle, true},
      {"a shape as a circle", receiver<Circle>(arrived), shape, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    arrived = c.given;
    c.receiver->run(*Tuple::of(c.given));
    EXPECT_EQ(arrived == c.given, c.arrives);
    EXPECT_EQ(arrived == nullptr, !c.arrives);
  }
}

// The result is converted to the declared result type, whatever the body's own type.
TEST(Routine, ResultTakesTheDeclaredKind) {
  auto narrow = make_function<int8_t>([] { return 0x1FF; });
  Value v = narrow->run(*Tuple::of());
  EXPECT_EQ(v.kind, Kind::INTEGER_8);
  EXPECT_EQ(v.as<int8_t>(), -1);
}

// A routine built from its parts runs its body on the very tuple it is given.
TEST(Routine, RawRoutineRunsOnTheGivenTuple) {
  const TypeInfo& operands = tuple_type({&type_of<int32_t>(), &type_of<double>()});
  Tuple* handed = nullptr;
  auto r = make_ref<Routine>(RoutineKind::function, operands, &type_of<double>(), [&handed](Tuple& t) {
    handed = &t;
    return Value::of(t.item(1).as<int32_t>() * t.item(2).as<double>());
  });
  EXPECT_EQ(r->dynamic_type().name(), "FUNCTION [TUPLE [INTEGER_32, REAL_64], REAL_64]");
  auto args = Tuple::of(int32_t{3}, 0.5);
  EXPECT_EQ(r->run(*args).as<double>(), 1.5);
  EXPECT_EQ(handed, args.get());
}

}  // namespace
}  // namespace cadenza::runtime
