// Tagged values and argument tuples: kinds, storage layout, tuple types and item addresses.

#include "runtime/tuple.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace cadenza::runtime {
namespace {

// An object class with no behaviour of its own, which gives the tests a reference type named
// T_PROBE that can be told apart from the root type ANY.
class Probe final : public Object {
  CADENZA_OBJECT
};
const TypeInfo& Probe::static_type() {
  // The local static is set on the first call, so every call returns the same object and tests may
  // compare types by address.
  static const TypeInfo& t = TypeRegistry::define({.class_name = "T_PROBE", .factory = &create_instance<Probe>});
  return t;
}

using Storage = std::array<unsigned char, 8>;

// Copies all eight bytes whatever the kind's width, so a comparison also covers the bytes above
// the value.
Storage storage_of(const Value& v) {
  Storage s;
  std::memcpy(s.data(), v.address(), s.size());
  return s;
}

// Value::of (v) has the kind, the width and the storage bytes given, and reads back as v.
template <class T>
void expect_value(T v, Kind kind, int32_t width, Storage bytes) {
  // Many calls share these assertions, so the trace names the type whose check failed.
  SCOPED_TRACE(type_of<T>().name());
  const Value value = Value::of(v);
  EXPECT_EQ(value.kind, kind);
  EXPECT_EQ(kind_width(kind), width);
  // Elements left out of an expected array are zero: {0x34, 0x12} for a 16-bit value also demands
  // six zero bytes after it.
  EXPECT_EQ(storage_of(value), bytes);
  const T back = value.as<T>();
  // Compares bytes instead of using ==, because a NaN is unequal to itself and -0.0f equals 0.0f
  // even if the sign got lost.
  EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0);
  EXPECT_FALSE(value.reference);
}

TEST(Value, EachKindSitsLittleEndianAtTheStartOfTheStorage) {
  expect_value(true, Kind::BOOLEAN, 1, {1});
  expect_value('\xE9', Kind::CHARACTER_8, 1, {0xE9});
  expect_value(U'\U0010FFFF', Kind::CHARACTER_32, 4, {0xFF, 0xFF, 0x10, 0x00});
  expect_value(int8_t{-128}, Kind::INTEGER_8, 1, {0x80});
  expect_value(int16_t{0x1234}, Kind::INTEGER_16, 2, {0x34, 0x12});
  expect_value(int16_t{-2}, Kind::INTEGER_16, 2, {0xFE, 0xFF});
  expect_value(int32_t{-2}, Kind::INTEGER_32, 4, {0xFE, 0xFF, 0xFF, 0xFF});
  expect_value(int32_t{0x01020304}, Kind::INTEGER_32, 4, {0x04, 0x03, 0x02, 0x01});
  expect_value(std::numeric_limits<int64_t>::min(), Kind::INTEGER_64, 8, {0, 0, 0, 0, 0, 0, 0, 0x80});
  expect_value(int64_t{0x0102030405060708}, Kind::INTEGER_64, 8, {8, 7, 6, 5, 4, 3, 2, 1});
  expect_value(uint8_t{255}, Kind::NATURAL_8, 1, {0xFF});
  expect_value(uint16_t{0xBEEF}, Kind::NATURAL_16, 2, {0xEF, 0xBE});
  expect_value(uint32_t{0xDEADBEEF}, Kind::NATURAL_32, 4, {0xEF, 0xBE, 0xAD, 0xDE});
  expect_value(std::numeric_limits<uint64_t>::max(), Kind::NATURAL_64, 8,
               {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  // 1.5f has the bit pattern 0x3FC00000, stored from the lowest byte up.
  expect_value(1.5f, Kind::REAL_32, 4, {0x00, 0x00, 0xC0, 0x3F});
  expect_value(-0.0f, Kind::REAL_32, 4, {0x00, 0x00, 0x00, 0x80});
  // -2.5 is -1.25 * 2^1, the bit pattern 0xC004000000000000, so only the two highest bytes are not
  // zero.
  expect_value(-2.5, Kind::REAL_64, 8, {0, 0, 0, 0, 0, 0, 0x04, 0xC0});
  expect_value(std::numeric_limits<double>::quiet_NaN(), Kind::REAL_64, 8, {0, 0, 0, 0, 0, 0, 0xF8, 0x7F});
  // A pointer is four bytes wide here, which ties this expectation to 32-bit addresses.
  expect_value(reinterpret_cast<void*>(0x12345678), Kind::POINTER, 4, {0x78, 0x56, 0x34, 0x12});
}

TEST(Value, SetClearsTheBytesAboveTheNewWidth) {
  // -1 fills all eight bytes with 0xFF, so any byte that set leaves untouched shows up in the
  // comparison below.
  Value v = Value::of(int64_t{-1});
  v.set(uint8_t{0x42});
  EXPECT_EQ(storage_of(v), (Storage{0x42}));
  EXPECT_EQ(v.as<uint8_t>(), 0x42);
}

TEST(Value, AReferenceValueHoldsTheObject) {
  Ref<Probe> p = make_ref<Probe>();
  const Value v = Value::of(p);
  EXPECT_EQ(v.kind, Kind::REFERENCE);
  EXPECT_EQ(v.reference.get(), p.get());
  // One reference is p itself, the other is held by v.
  EXPECT_EQ(p->reference_count(), 2);
  // The object sits in the separate reference member, so the storage stays zero and the kind's
  // width is 0.
  EXPECT_EQ(storage_of(v), Storage{});
  EXPECT_EQ(kind_width(Kind::REFERENCE), 0);
}

TEST(Tuple, OfTakesTheDeclaredTypesOfItsItems) {
  struct Row {
    Ref<Tuple> tuple;
    const char* name;
  };
  Ref<Probe> probe = make_ref<Probe>();
  const Row rows[] = {
      {Tuple::of(int32_t{5}, 2.5), "TUPLE [INTEGER_32, REAL_64]"},
      {Tuple::of(int8_t{1}, true, probe), "TUPLE [INTEGER_8, BOOLEAN, T_PROBE]"},
      {Tuple::of(Ref<Object>(probe), static_cast<void*>(nullptr)), "TUPLE [ANY, POINTER]"},
      {Tuple::of(Ref<Probe>()), "TUPLE [T_PROBE]"},  // the declared type, even for null
      {Tuple::of(uint16_t{1}, 'x', U'y', 1.0f, int64_t{1}, uint64_t{1}),
       "TUPLE [NATURAL_16, CHARACTER_8, CHARACTER_32, REAL_32, INTEGER_64, NATURAL_64]"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.tuple->dynamic_type().name(), row.name);
    EXPECT_EQ(TypeRegistry::lookup(row.name), row.tuple->dynamic_type().id()) << row.name;
    // The loop below runs up to count(), so a mismatch has to stop the test here, before generic
    // is asked for a position that does not exist.
    ASSERT_EQ(row.tuple->count(), static_cast<int32_t>(row.tuple->dynamic_type().generics().size())) << row.name;
    for (int32_t i = 1; i <= row.tuple->count(); ++i) {
      // Items count from 1 and generic parameters from 0, so item 1 goes with generic(0).
      EXPECT_EQ(&row.tuple->item_type(i), row.tuple->dynamic_type().generic(i - 1)) << row.name;
      EXPECT_EQ(row.tuple->item(i).kind, row.tuple->item_type(i).kind()) << row.name << " item " << i;
    }
  }

  const Ref<Tuple>& t = rows[1].tuple;
  EXPECT_EQ(t->item(1).as<int8_t>(), 1);
  EXPECT_EQ(t->item(2).as<bool>(), true);
  EXPECT_EQ(t->item(3).reference.get(), probe.get());
  EXPECT_EQ(rows[0].tuple->item(1).as<int32_t>(), 5);
  EXPECT_EQ(rows[0].tuple->item(2).as<double>(), 2.5);

  // Tuples of the same item types share one type.
  EXPECT_EQ(&Tuple::of(int32_t{-1}, 0.0)->dynamic_type(), &rows[0].tuple->dynamic_type());
  // Asking for the type by its item types alone, with no tuple made, must lead to the same object.
  EXPECT_EQ(&tuple_type({&type_of<int32_t>(), &type_of<double>()}), &rows[0].tuple->dynamic_type());
}

TEST(Tuple, NewItemsHoldTheDefaultOfTheirType) {
  const TypeInfo& type = tuple_type(
      {&type_of<bool>(), &type_of<int64_t>(), &type_of<double>(), &Probe::static_type(), &type_of<void*>()});
  // Made directly and through the type's factory.
  const Ref<Tuple> tuples[] = {make_ref<Tuple>(type), ref_cast<Tuple>(type.create())};
  for (const Ref<Tuple>& t : tuples) {
    // A failed cast would give a null reference, and the checks below go through it.
    ASSERT_TRUE(t);
    EXPECT_EQ(&t->dynamic_type(), &type);
    ASSERT_EQ(t->count(), 5);
    EXPECT_EQ(t->item(1).kind, Kind::BOOLEAN);
    EXPECT_EQ(t->item(2).kind, Kind::INTEGER_64);
    EXPECT_EQ(t->item(3).kind, Kind::REAL_64);
    EXPECT_EQ(t->item(4).kind, Kind::REFERENCE);
    EXPECT_EQ(t->item(5).kind, Kind::POINTER);
    for (int32_t i = 1; i <= 5; ++i) {
      // Zero bytes are the default of every kind in this tuple: false, 0, 0.0 and the null
      // pointer.
      EXPECT_EQ(storage_of(t->item(i)), Storage{}) << i;
      EXPECT_FALSE(t->item(i).reference) << i;
    }
  }
  // A tuple type without items is valid, and its name then has no brackets.
  EXPECT_EQ(make_ref<Tuple>(tuple_type({}))->count(), 0);
  EXPECT_EQ(tuple_type({}).name(), "TUPLE");
}

TEST(Tuple, ItemAddressesStayPutAndHoldTheValueAtTheirStart) {
  Ref<Tuple> t = Tuple::of(int16_t{0x0102}, int32_t{0}, 0.0, static_cast<void*>(nullptr));
  // Taken once, before any write, so that the later comparisons show whether an item has moved.
  std::vector<void*> addresses;
  for (int32_t i = 1; i <= t->count(); ++i) addresses.push_back(t->item(i).address());

  // Native code writes the values in place, each in its own width...
  const int16_t a = -3;
  const int32_t b = 0x7FFFFFFF;
  const double c = 0.125;
  // Any non-null address would do; this one is only stored and compared, never followed.
  void* const d = &addresses;
  std::memcpy(addresses[0], &a, sizeof a);
  std::memcpy(addresses[1], &b, sizeof b);
  std::memcpy(addresses[2], &c, sizeof c);
  std::memcpy(addresses[3], &d, sizeof d);
  EXPECT_EQ(t->item(1).as<int16_t>(), a);
  EXPECT_EQ(t->item(2).as<int32_t>(), b);
  EXPECT_EQ(t->item(3).as<double>(), c);
  EXPECT_EQ(t->item(4).as<void*>(), d);

  // ...and the items keep their places while the tuple is written and shared.
  t->item(1).set(int16_t{7});
  // Assigning a whole Value replaces kind and contents but must leave the item where it is, just
  // as set does above.
  t->item(3) = Value::of(-1.0);
  Ref<Tuple> shared = t;
  Ref<Tuple> other = Tuple::of(int16_t{1}, int32_t{2}, 3.0, static_cast<void*>(nullptr));
  for (int32_t i = 1; i <= t->count(); ++i) {
    // shared refers to the same tuple as t and so sees the same addresses, while other is alive at
    // the same time and must have storage of its own.
    EXPECT_EQ(shared->item(i).address(), addresses[static_cast<std::size_t>(i - 1)]) << i;
    EXPECT_NE(other->item(i).address(), addresses[static_cast<std::size_t>(i - 1)]) << i;
  }
  // Reading through the addresses taken at the start shows that set and the assignment wrote into
  // that same memory.
  EXPECT_EQ(*static_cast<const int16_t*>(addresses[0]), 7);
  EXPECT_EQ(*static_cast<const double*>(addresses[2]), -1.0);
}

// Native code may hand over any byte as a BOOLEAN: every byte but 0 reads as true.
TEST(ValueBoolean, AnyByteButZeroIsTrue) {
  for (unsigned char byte : {0x00, 0x01, 0x02, 0x80, 0xFF}) {
    Value v(Kind::BOOLEAN);
    // Writes the raw byte past set, which takes a C++ bool and so could not bring in a byte such
    // as 0x80.
    v.storage[0] = byte;
    // The read has to test the byte against zero: copying 0x02 straight into a bool would give an
    // object with no valid bool value.
    EXPECT_EQ(v.as<bool>(), byte != 0) << static_cast<int>(byte);
  }
}

}  // namespace
}  // namespace cadenza::runtime
