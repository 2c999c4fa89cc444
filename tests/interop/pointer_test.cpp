// The NX_POINTER family: creation routines, extents, pointer arithmetic, element codecs,
// address equality and the refusals of the classes that have no element access.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "interop/basic_pointers.h"
#include "interop/nx_array_pointer.h"
#include "interop/nx_routine.h"
#include "interop/nx_va_list.h"
#include "interop/nx_void_pointer.h"
#include "interop/real_96.h"
#include "tests/support/checks.h"

namespace cadenza::interop {
namespace {

using runtime::NullReferenceException;

// The byte extent of a pointer whose length was never given. The case tables below also use it as
// a marker in their count and byte columns: such a row builds its pointer from the bare address
// instead of passing a count.
constexpr int32_t unknown = 0x7FFFFFFF;

using test_support::expect_refused;

// ---------------------------------------------------------------------------------------
// Every concrete pointer class with element access or, for NX_VOID_POINTER, byte extent.

template <class T>
struct PointerTraits;

// The class name is stringized from the macro argument, so it is exactly the C++ spelling, and the
// run-time type name is later compared with it. PointerTraits itself has no general definition, so
// a class used in the typed tests without a row here fails to compile.
#define POINTER_TRAITS(T, SIZE, ELEMENT)            \
  template <>                                       \
  struct PointerTraits<T> {                         \
    static constexpr const char* name = #T;         \
    static constexpr int32_t size = SIZE;           \
    static constexpr const char* element = ELEMENT; \
  };

// Sizes are written out by hand so that the tests do not take their expectations from the classes
// they check. NX_VOID_POINTER counts in bytes, hence 1. Routine and variadic-list elements are
// slots that hold one address, and 4 is the width of an address in a 32-bit process; the slot
// tests at the end index real void* arrays and depend on that match.
POINTER_TRAITS(NX_NATURAL_8_POINTER, 1, "NATURAL_8")
POINTER_TRAITS(NX_INTEGER_8_POINTER, 1, "INTEGER_8")
POINTER_TRAITS(NX_NATURAL_16_POINTER, 2, "NATURAL_16")
POINTER_TRAITS(NX_INTEGER_16_POINTER, 2, "INTEGER_16")
POINTER_TRAITS(NX_NATURAL_32_POINTER, 4, "NATURAL_32")
POINTER_TRAITS(NX_INTEGER_32_POINTER, 4, "INTEGER_32")
POINTER_TRAITS(NX_NATURAL_64_POINTER, 8, "NATURAL_64")
POINTER_TRAITS(NX_INTEGER_64_POINTER, 8, "INTEGER_64")
POINTER_TRAITS(NX_REAL_32_POINTER, 4, "REAL_32")
POINTER_TRAITS(NX_REAL_64_POINTER, 8, "REAL_64")
POINTER_TRAITS(NX_REAL_96_POINTER, 12, "REAL_96")
POINTER_TRAITS(NX_BOOLEAN_POINTER, 1, "BOOLEAN")
POINTER_TRAITS(NX_VOID_POINTER, 1, "ANY")
POINTER_TRAITS(NX_ROUTINE_POINTER, 4, "NX_ROUTINE")
POINTER_TRAITS(NX_VA_LIST_POINTER, 4, "NX_VA_LIST")

#undef POINTER_TRAITS

// What an unknown extent (0x7FFFFFFF bytes) becomes for each element size: the count it
// answers, and the byte_count of a pointer moved from it by `plus`.
struct UnknownExtent {
  int32_t element_size;
  // 0x7FFFFFFF divided by the element size, truncated: for 12-byte elements 2147483647 / 12 gives
  // 178956970.
  int32_t count;
  // The count multiplied back by the element size, so the remainder of the division is lost:
  // 178956970 * 12 = 2147483640, which is 0x7FFFFFF8. Only for 1-byte elements does a moved
  // pointer still answer 0x7FFFFFFF.
  int32_t byte_count_after_plus;
};
// One row for each element size that occurs in the traits above. A class with a new size needs its
// row here too, or unknown_extent() throws.
constexpr UnknownExtent unknown_extents[] = {
    {1, 2147483647, 0x7FFFFFFF}, {2, 1073741823, 0x7FFFFFFE}, {4, 536870911, 0x7FFFFFFC},
    {8, 268435455, 0x7FFFFFF8},  {12, 178956970, 0x7FFFFFF8},
};

// Fixture instantiated once per pointer class. The expectations come from PointerTraits<T>, while
// the objects are handled through the NX_POINTER base, so one test body covers classes with quite
// different element types.
template <class T>
class PointerClassTest : public ::testing::Test {
 protected:
  using Traits = PointerTraits<T>;
  static constexpr int32_t size = Traits::size;
  static constexpr const char* class_name = Traits::name;
  static constexpr const char* element_name = Traits::element;

  static const UnknownExtent& unknown_extent() {
    // Throws when no row matches, instead of falling back to some other row, so a forgotten size
    // fails the test that asked for it and does not compare against wrong numbers.
    for (const auto& e : unknown_extents)
      if (e.element_size == size) return e;
    throw std::logic_error("no row for this element size");
  }

  // A blank object of the class, made the way callers that know the class only at run
  // time make one; every creation routine below is then reached through the base.
  static Ref<NX_POINTER> blank() {
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed creation is
    // only recorded here and the null reference is still returned.
    // RunTimeClassHasItsNameElementTypeAndSize asserts on the result itself before using it.
    auto p = runtime::ref_cast<NX_POINTER>(T::static_type().create());
    EXPECT_TRUE(p) << Traits::name << " does not create an NX_POINTER";
    return p;
  }

  // Address of an element counted from the middle of the buffer, so that negative indexes stay
  // inside it as well. The tests use elements -1 to 7; with 12-byte elements these lie at offsets
  // 96 - 12 = 84 to 96 + 84 = 180 of the 192 bytes.
  void* at(int32_t element) { return test_support::offset_address(buffer_ + 96, element * size); }

  // Supplies addresses only: the typed tests compare pointers and extents and do not read or write
  // elements through them.
  alignas(8) unsigned char buffer_[192] = {};
};

// GoogleTest calls GetName to label each instantiation, so a failure shows the pointer class in
// the test name where it would otherwise show a bare index.
struct TraitsName {
  template <class T>
  static std::string GetName(int) {
    return PointerTraits<T>::name;
  }
};

using PointerClasses = ::testing::Types<
    NX_NATURAL_8_POINTER, NX_INTEGER_8_POINTER, NX_NATURAL_16_POINTER, NX_INTEGER_16_POINTER, NX_NATURAL_32_POINTER,
    NX_INTEGER_32_POINTER, NX_NATURAL_64_POINTER, NX_INTEGER_64_POINTER, NX_REAL_32_POINTER, NX_REAL_64_POINTER,
    NX_REAL_96_POINTER, NX_BOOLEAN_POINTER, NX_VOID_POINTER, NX_ROUTINE_POINTER, NX_VA_LIST_POINTER>;
// Runs each TYPED_TEST below once per listed class. Covering another class takes both a
// POINTER_TRAITS row and an entry in the list; a row alone adds no test.
TYPED_TEST_SUITE(PointerClassTest, PointerClasses, TraitsName);

TYPED_TEST(PointerClassTest, RunTimeClassHasItsNameElementTypeAndSize) {
  // The members are reached through this-> because the fixture is a base class that depends on the
  // type parameter, where unqualified names are not looked up.
  auto p = this->blank();
  ASSERT_TRUE(p);
  // Checks the C++ class of the created object; the lines after it check what the type registry
  // says about the same object. Both must agree for ref_cast and dynamic_type() to be used side by
  // side.
  EXPECT_NE(dynamic_cast<TypeParam*>(p.get()), nullptr);
  EXPECT_EQ(p->dynamic_type().name(), this->class_name);
  EXPECT_EQ(p->element_type().name(), this->element_name);
  // The class must also descend, in the registry, from the generic pointer type over its element
  // type, not merely carry the right name.
  EXPECT_TRUE(p->dynamic_type().conforms_to(pointer_type_over(p->element_type())));
  EXPECT_EQ(p->element_size(), this->size);
}

TYPED_TEST(PointerClassTest, MakeFromPointerHasUnknownExtent) {
  auto null = this->blank();
  // A null address is accepted and gives a pointer object with the same unknown extent as any
  // other bare address, not an extent of zero.
  null->make_from_pointer(nullptr);
  EXPECT_TRUE(null->is_null());
  EXPECT_EQ(null->byte_count(), unknown);
  EXPECT_EQ(null->count(), this->unknown_extent().count);

  auto p = this->blank();
  p->make_from_pointer(this->at(0));
  EXPECT_FALSE(p->is_null());
  EXPECT_EQ(p->c_pointer(), this->at(0));
  EXPECT_EQ(p->byte_count(), unknown);
}

TYPED_TEST(PointerClassTest, MakeFromPointerAndCountCountsElements) {
  // n is not checked: zero and negative counts are kept as given.
  for (int32_t n : {3, 1, 0, -2}) {
    SCOPED_TRACE(n);
    auto p = this->blank();
    p->make_from_pointer_and_count(this->at(0), n);
    EXPECT_EQ(p->c_pointer(), this->at(0));
    // The sign survives the round trip through bytes: with 12-byte elements n = -2 is kept as -24
    // bytes, and count() divides that back to -2.
    EXPECT_EQ(p->byte_count(), n * this->size);
    EXPECT_EQ(p->count(), n);
  }
}

TYPED_TEST(PointerClassTest, MakeFromOtherTakesAddressAndExtent) {
  // The extent travels in bytes. Source and target have the same element size here, so 5 elements
  // arrive as 5; the PointerMakeFromOther tests cover sizes that differ.
  auto known = pointer_from<TypeParam>(this->at(1), 5);
  auto p = this->blank();
  p->make_from_other(known);
  EXPECT_EQ(p->c_pointer(), this->at(1));
  EXPECT_EQ(p->byte_count(), 5 * this->size);

  auto q = this->blank();
  q->make_from_other(pointer_from<TypeParam>(this->at(2)));
  EXPECT_EQ(q->c_pointer(), this->at(2));
  // The unknown extent is copied as it is, with no rounding to whole elements, unlike the result
  // of plus on such a pointer.
  EXPECT_EQ(q->byte_count(), unknown);
}

TYPED_TEST(PointerClassTest, MakeFromNullOtherRaisesBeforeWriting) {
  auto p = this->blank();
  // Gives the object a known address and extent first, so that a creation routine that wrote
  // either one before noticing the null argument would be caught by the last two checks.
  p->make_from_pointer_and_count(this->at(0), 2);
  EXPECT_THROW(p->make_from_other(nullptr), NullReferenceException);
  EXPECT_EQ(p->c_pointer(), this->at(0));
  EXPECT_EQ(p->byte_count(), 2 * this->size);
}

TYPED_TEST(PointerClassTest, PlusMovesByElementsAndLeavesTheOriginal) {
  struct Case {
    int32_t start_count;  // `unknown`: made by make_from_pointer
    int32_t n;
    int32_t expected_count;  // ignored for an unknown start: see unknown_extents
  };
  // For a known extent the new count is the old one minus n, with no clamping: 5 plus 7 leaves -2,
  // past the end, and 5 plus -1 leaves 6, one element before the start.
  const Case cases[] = {
      {unknown, 0, 0}, {unknown, 2, 0}, {unknown, -1, 0}, {5, 0, 5}, {5, 3, 2}, {5, 5, 0}, {5, 7, -2}, {5, -1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.start_count << ", plus " << c.n);
    auto p = c.start_count == unknown ? pointer_from<TypeParam>(this->at(0))
                                      : pointer_from<TypeParam>(this->at(0), c.start_count);
    auto q = p->plus(c.n);
    // On a typed reference plus answers the same pointer class, not NX_POINTER, so callers can go
    // on to element access without a cast.
    static_assert(std::is_same_v<decltype(q), Ref<TypeParam>>);
    ASSERT_TRUE(q);
    EXPECT_NE(q.get(), p.get());
    EXPECT_EQ(q->dynamic_type().name(), this->class_name);
    EXPECT_EQ(q->c_pointer(), this->at(c.n));
    if (c.start_count == unknown) {
      // n plays no part in the extent here. With 4-byte elements, moving by 0, 2 or -1 gives
      // 0x7FFFFFFC each time, because the extent is recomputed from the unchanged count of
      // 536870911.
      EXPECT_EQ(q->byte_count(), this->unknown_extent().byte_count_after_plus);
    } else {
      EXPECT_EQ(q->byte_count(), c.expected_count * this->size);
    }
    // The object itself is unchanged.
    EXPECT_EQ(p->c_pointer(), this->at(0));
    EXPECT_EQ(p->byte_count(), c.start_count == unknown ? unknown : c.start_count * this->size);
  }
}

// ---------------------------------------------------------------------------------------
// Extents carried across classes by make_from_other.

template <class T>
Ref<NX_POINTER> other_as(const Ref<NX_POINTER>& other) {
  // Being a function template with one fixed signature, it lets the case tables name a target
  // class as a plain function pointer. The result is returned as the base type because the rows
  // differ in class.
  auto p = runtime::make_ref<T>();
  p->make_from_other(other);
  return p;
}

TEST(PointerMakeFromOther, ByteExtentIsKeptAndCountTruncatesTowardZero) {
  struct Case {
    const char* target;
    Ref<NX_POINTER> (*make)(const Ref<NX_POINTER>&);
    int32_t void_bytes;  // `unknown`: a void pointer of unknown extent
    int32_t expected_count;
  };
  // The byte extent is divided by the target's element size: 10 / 4 gives 2, 7 / 8 gives 0 and 25
  // / 12 gives 2. The row with -3 bytes tells truncation from rounding down: -3 / 2 must give -1,
  // not -2.
  const Case cases[] = {
      {"NX_INTEGER_32_POINTER", &other_as<NX_INTEGER_32_POINTER>, 10, 2},
      {"NX_INTEGER_16_POINTER", &other_as<NX_INTEGER_16_POINTER>, 10, 5},
      {"NX_NATURAL_64_POINTER", &other_as<NX_NATURAL_64_POINTER>, 7, 0},
      {"NX_INTEGER_16_POINTER", &other_as<NX_INTEGER_16_POINTER>, -3, -1},
      {"NX_REAL_96_POINTER", &other_as<NX_REAL_96_POINTER>, 25, 2},
      {"NX_INTEGER_32_POINTER", &other_as<NX_INTEGER_32_POINTER>, unknown, 536870911},
  };
  // Only its address matters. One row states 25 bytes over these 16, which does no harm as nothing
  // is read through the pointers.
  unsigned char bytes[16] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << " from " << c.void_bytes << " bytes");
    auto source = c.void_bytes == unknown ? pointer_from<NX_VOID_POINTER>(bytes)
                                          : pointer_from<NX_VOID_POINTER>(bytes, c.void_bytes);
    auto p = c.make(source);
    EXPECT_EQ(p->dynamic_type().name(), c.target);
    EXPECT_EQ(p->c_pointer(), static_cast<void*>(bytes));
    // The odd remainder is kept in the object even though count() hides it: 10 bytes seen as
    // 4-byte elements stay 10, not 8.
    EXPECT_EQ(p->byte_count(), c.void_bytes);
    EXPECT_EQ(p->count(), c.expected_count);
  }
}

TEST(PointerMakeFromOther, AKnownExtentThatIsNoWholeNumberOfElementsShrinksByCount) {
  unsigned char bytes[16] = {};
  auto p = runtime::make_ref<NX_INTEGER_32_POINTER>();
  p->make_from_other(pointer_from<NX_VOID_POINTER>(bytes, 10));  // count 2
  auto q = p->plus(1);
  EXPECT_EQ(q->c_pointer(), static_cast<void*>(bytes + 4));
  // The extent is computed from the count, not by subtracting bytes: (2 - 1) * 4 = 4, where 10 - 4
  // would have left 6. The two spare bytes are gone after the first move.
  EXPECT_EQ(q->byte_count(), 4);
}

TEST(PointerMakeFromOther, FromArraysTakesTheirElementExtent) {
  alignas(8) unsigned char bytes[16] = {};
  struct Case {
    const char* what;
    Ref<NX_POINTER> source;
    Ref<NX_POINTER> (*make)(const Ref<NX_POINTER>&);
    int32_t expected_byte_count;
  };
  // Built outside the table because it takes two steps. Three 2-byte elements over the local
  // buffer give an extent of 6 bytes, though the buffer has 16.
  auto view16 = runtime::make_ref<NX_INTEGER_16_ARRAY>();
  view16->make_from_pointer_and_dimensions(bytes, {3});
  // Each row holds a reference to its source array, which keeps the array alive while the pointer
  // made from it is compared. An array of known size passes on elements times element size (3 * 4
  // = 12, also when taken as a void pointer), whereas one over a bare address passes on the
  // unknown extent.
  const Case cases[] = {
      {"NATURAL_8 array of 16", array_of_size<NX_NATURAL_8_ARRAY>(16), &other_as<NX_NATURAL_8_POINTER>, 16},
      {"NATURAL_8 array over a bare pointer", pointer_from<NX_NATURAL_8_ARRAY>(bytes), &other_as<NX_NATURAL_8_POINTER>,
       unknown},
      {"INTEGER_32 array of 3", array_of_size<NX_INTEGER_32_ARRAY>(3), &other_as<NX_INTEGER_32_POINTER>, 12},
      {"INTEGER_16 view of 3", view16, &other_as<NX_INTEGER_16_POINTER>, 6},
      {"INTEGER_32 array of 3 as void", array_of_size<NX_INTEGER_32_ARRAY>(3), &other_as<NX_VOID_POINTER>, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = c.make(c.source);
    // The pointer refers to the array's own storage; no elements are copied.
    EXPECT_EQ(p->c_pointer(), c.source->c_pointer());
    EXPECT_EQ(p->byte_count(), c.expected_byte_count);
  }
}

TEST(PointerMakeFromPointerAndCount, ByteCountIsA32BitProduct) {
  // No check and no trap: the product wraps as native 32-bit arithmetic does.
  int64_t slot = 0;
  // 0x20000001 * 8 is 0x100000008, of which 32 bits keep 8. The count is computed from that
  // product, so it answers 1 and not the number passed in.
  auto p = pointer_from<NX_INTEGER_64_POINTER>(&slot, 0x20000001);
  EXPECT_EQ(p->byte_count(), 8);
  EXPECT_EQ(p->count(), 1);
}

// ---------------------------------------------------------------------------------------
// Element codecs of the basic types.

TEST(PointerElements, ReadWithTheWidthAndSignednessOfTheirType) {
  // One pattern serves all widths: with every bit set a signed element reads as -1 and an unsigned
  // one as its type's maximum, so a wrong width or a missing sign extension changes the answer.
  unsigned char ones[8];
  std::memset(ones, 0xFF, sizeof ones);
  EXPECT_EQ(pointer_from<NX_NATURAL_8_POINTER>(ones)->item(), 255);
  EXPECT_EQ(pointer_from<NX_INTEGER_8_POINTER>(ones)->item(), -1);
  EXPECT_EQ(pointer_from<NX_NATURAL_16_POINTER>(ones)->item(), 0xFFFF);
  EXPECT_EQ(pointer_from<NX_INTEGER_16_POINTER>(ones)->item(), -1);
  EXPECT_EQ(pointer_from<NX_NATURAL_32_POINTER>(ones)->item(), 0xFFFFFFFFu);
  EXPECT_EQ(pointer_from<NX_INTEGER_32_POINTER>(ones)->item(), -1);
  EXPECT_EQ(pointer_from<NX_NATURAL_64_POINTER>(ones)->item(), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(pointer_from<NX_INTEGER_64_POINTER>(ones)->item(), -1);

  // Little-endian, element i at c_pointer + i * element_size.
  const unsigned char bytes[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88,
                                   0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40};
  // The pointer classes take a writable address. Casting away const is acceptable only because the
  // calls below do nothing but read.
  void* p = const_cast<unsigned char*>(bytes);
  EXPECT_EQ(pointer_from<NX_NATURAL_8_POINTER>(p)->i_th(7), 0x88);
  // Byte 0x88 is 136 unsigned, and 136 - 256 = -120 signed.
  EXPECT_EQ(pointer_from<NX_INTEGER_8_POINTER>(p)->i_th(7), -120);
  EXPECT_EQ(pointer_from<NX_NATURAL_16_POINTER>(p)->i_th(1), 0x0403);
  // Element 3 of a 2-byte type starts at byte 6, so bytes 07 88 read as 0x8807. The cast makes the
  // expected value negative, as the element is.
  EXPECT_EQ(pointer_from<NX_INTEGER_16_POINTER>(p)->i_th(3), static_cast<int16_t>(0x8807));
  EXPECT_EQ(pointer_from<NX_NATURAL_32_POINTER>(p)->i_th(0), 0x04030201u);
  EXPECT_EQ(pointer_from<NX_INTEGER_32_POINTER>(p)->i_th(1), static_cast<int32_t>(0x88070605));
  EXPECT_EQ(pointer_from<NX_NATURAL_64_POINTER>(p)->i_th(0), 0x8807060504030201ull);
  EXPECT_EQ(pointer_from<NX_INTEGER_64_POINTER>(p)->i_th(0), static_cast<int64_t>(0x8807060504030201ull));
  // Element 2 starts at byte 8, where 00 00 80 3F is 0x3F800000, the IEEE single 1.0; the next
  // four bytes are 0x40000000, which is 2.0.
  EXPECT_EQ(pointer_from<NX_REAL_32_POINTER>(p)->i_th(2), 1.0f);
  EXPECT_EQ(pointer_from<NX_REAL_32_POINTER>(p)->i_th(3), 2.0f);
}

TEST(PointerElements, BooleanIsOneByteReadAsNotZeroAndWrittenAsOneOrZero) {
  // 0x02 and 0xFF are there because neither equals 1: a read that compared with 1, or looked at
  // the lowest bit alone, would get the first one wrong.
  unsigned char bytes[4] = {0x02, 0x00, 0xFF, 0x07};
  auto b = pointer_from<NX_BOOLEAN_POINTER>(bytes, 4);
  EXPECT_TRUE(b->i_th(0));
  EXPECT_FALSE(b->i_th(1));
  EXPECT_TRUE(b->i_th(2));

  // Byte 0 held 0x02, which already read as true; the write must still normalise it to 1.
  b->set_i_th(true, 0);
  EXPECT_EQ(bytes[0], 1);
  b->set_i_th(false, 2);
  EXPECT_EQ(bytes[2], 0);
  b->set_i_th(true, 1);
  EXPECT_EQ(bytes[1], 1);
  EXPECT_EQ(bytes[3], 0x07);  // one byte per element: the neighbour is untouched

  // set_item and item work on element 0, the byte that the first write had set to 1.
  b->set_item(false);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_FALSE(b->item());
}

// Writes v as element 1 through a pointer at an odd address and reads it back.
template <class P>
void expect_unaligned_round_trip(typename P::value_type v) {
  SCOPED_TRACE(P::static_type().name());
  constexpr int32_t size = sizeof v;
  // Aligning the buffer to 8 is what makes buffer + 1 misaligned for certain for types wider than
  // a byte. The 0xAA fill serves as a guard pattern around the element written. Three 8-byte
  // elements end at offset 25, well within the 40 bytes.
  alignas(8) unsigned char buffer[40];
  std::memset(buffer, 0xAA, sizeof buffer);
  auto p = pointer_from<P>(buffer + 1, 3);
  p->set_i_th(v, 1);

  unsigned char expected[8];
  std::memcpy(expected, &v, sizeof v);
  EXPECT_EQ(std::memcmp(buffer + 1 + size, expected, size), 0) << "not stored in native byte order";
  // With 4-byte elements, element 1 occupies offsets 5 to 8, so offsets 4 and 9 must still hold
  // the fill. These checks have to come before set_item below, which writes element 0 and thereby
  // offset 4.
  EXPECT_EQ(buffer[size], 0xAA) << "byte before the element overwritten";
  EXPECT_EQ(buffer[1 + 2 * size], 0xAA) << "byte after the element overwritten";
  EXPECT_EQ(p->i_th(1), v);

  p->set_item(v);
  EXPECT_EQ(std::memcmp(buffer + 1, expected, size), 0);
  EXPECT_EQ(p->item(), v);
}

// The multi-byte patterns have differing bytes, so a swapped byte order would show. The
// floating-point values can be compared with == because a round trip copies their bits and does no
// arithmetic.
TEST(PointerElements, AccessNeedsNoAlignment) {
  expect_unaligned_round_trip<NX_NATURAL_8_POINTER>(0xC3);
  expect_unaligned_round_trip<NX_INTEGER_8_POINTER>(-61);
  expect_unaligned_round_trip<NX_NATURAL_16_POINTER>(0xBEEF);
  expect_unaligned_round_trip<NX_INTEGER_16_POINTER>(-12345);
  expect_unaligned_round_trip<NX_NATURAL_32_POINTER>(0xDEADBEEFu);
  expect_unaligned_round_trip<NX_INTEGER_32_POINTER>(-123456789);
  expect_unaligned_round_trip<NX_NATURAL_64_POINTER>(0x0123456789ABCDEFull);
  expect_unaligned_round_trip<NX_INTEGER_64_POINTER>(-1234567890123456789ll);
  expect_unaligned_round_trip<NX_REAL_32_POINTER>(-3.5f);
  expect_unaligned_round_trip<NX_REAL_64_POINTER>(6.02214076e23);
}

// ---------------------------------------------------------------------------------------
// Equality: the same address, whatever the extent or the class.

TEST(PointerEquality, IsTheSameAddress) {
  // Both arrays have the same contents, so an equality that compared the bytes pointed at would
  // wrongly match them.
  alignas(8) unsigned char first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  alignas(8) unsigned char second[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* what;
    Ref<NX_POINTER> a;
    Ref<NX_POINTER> b;
    bool equal;
  };
  const Case cases[] = {
      {"one address, different extents", pointer_from<NX_INTEGER_32_POINTER>(first),
       pointer_from<NX_INTEGER_32_POINTER>(first, 2), true},
      {"one address, different classes", pointer_from<NX_NATURAL_8_POINTER>(first, 8),
       pointer_from<NX_VOID_POINTER>(first, 3), true},
      {"one address, pointer and array", pointer_from<NX_NATURAL_8_POINTER>(first),
       pointer_from<NX_NATURAL_8_ARRAY>(first), true},
      {"one address, routine and void pointer", pointer_from<NX_ROUTINE>(first), pointer_from<NX_VOID_POINTER>(first),
       true},
      {"both null", pointer_from<NX_REAL_64_POINTER>(nullptr), pointer_from<NX_VOID_POINTER>(nullptr), true},
      {"identical bytes at different addresses", pointer_from<NX_NATURAL_8_POINTER>(first, 8),
       pointer_from<NX_NATURAL_8_POINTER>(second, 8), false},
      {"one element apart", pointer_from<NX_INTEGER_16_POINTER>(first),
       pointer_from<NX_INTEGER_16_POINTER>(first)->plus(1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Asked in both directions, as the two sides may be of different classes and equality has to
    // be symmetric.
    EXPECT_EQ(c.a->is_equal(c.b), c.equal);
    EXPECT_EQ(c.b->is_equal(c.a), c.equal);
    // The object equality that the base library's containers use.
    EXPECT_EQ(static_cast<const Object&>(*c.a).is_equal(*c.b), c.equal);
  }
}

TEST(PointerEquality, NullOtherRaisesAndNonPointersDiffer) {
  // The pointer itself is over the null address, which shows the difference: a null address is a
  // value that can be compared, while a null reference as the other operand raises.
  auto p = pointer_from<NX_NATURAL_8_POINTER>(nullptr);
  EXPECT_THROW(p->is_equal(Ref<NX_POINTER>()), NullReferenceException);
  auto plain = runtime::make_ref<Object>();
  // Compared with an object that is no pointer, the answer is false and not a failed cast.
  EXPECT_FALSE(p->is_equal(*plain));
}

// ---------------------------------------------------------------------------------------
// Classes without element access refuse it with fixed messages.

struct Refusal {
  const char* operation;
  // Wrapped in std::function so that calls with different receivers, arguments and result types
  // fit in one table.
  std::function<void()> call;
  std::string message;
};

void expect_refusals(const std::vector<Refusal>& refusals) {
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.operation);
    expect_refused(r.call, r.message);
  }
}

TEST(VoidPointer, RefusesDereferencing) {
  unsigned char bytes[4] = {};
  auto p = pointer_from<NX_VOID_POINTER>(bytes, 4);
  // The lambdas capture p and the message's surroundings by reference, which works because
  // expect_refusals runs them before this test returns.
  const std::string message = "Void pointers can't be dereferenced.";
  expect_refusals({
      {"i_th", [&] { p->i_th(0); }, message},
      {"set_i_th", [&] { p->set_i_th(runtime::make_ref<Object>(), 1); }, message},
      {"item", [&] { p->item(); }, message},
      {"set_item", [&] { p->set_item(runtime::make_ref<Object>()); }, message},
  });
  EXPECT_EQ(p->count(), 4);  // byte extent and arithmetic stay available
  EXPECT_EQ(p->plus(3)->c_pointer(), static_cast<void*>(bytes + 3));
}

TEST(ArrayPointer, IsRegisteredOverArraysOfItsElementType) {
  using P = NX_ARRAY_POINTER<uint8_t>;
  auto p = runtime::ref_cast<NX_POINTER>(P::static_type().create());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->dynamic_type().name(), "NX_ARRAY_POINTER [NATURAL_8]");
  EXPECT_EQ(p->element_type().name(), "NX_ARRAY [NATURAL_8]");
  // Each instantiation has its own type descriptor; two element types of the same size must not
  // share one.
  EXPECT_NE(&P::static_type(), &NX_ARRAY_POINTER<int8_t>::static_type());
}

TEST(ArrayPointer, RefusesEverythingThatNeedsAnElementSize) {
  unsigned char bytes[4] = {};
  auto p = runtime::make_ref<NX_ARRAY_POINTER<int32_t>>();
  Ref<NX_POINTER> base = p;
  base->make_from_pointer(bytes);  // needs no element size
  EXPECT_EQ(p->byte_count(), unknown);

  const std::string message = "Not yet implemented.";
  // The refused creation routine is given bytes + 1, not the address the object already has, so
  // that a write made before the refusal would show up in the two checks after the table.
  expect_refusals({
      {"element_size", [&] { base->element_size(); }, message},
      {"count", [&] { base->count(); }, message},
      {"make_from_pointer_and_count", [&] { base->make_from_pointer_and_count(bytes + 1, 2); }, message},
      {"i_th", [&] { p->i_th(0); }, message},
      {"set_i_th", [&] { p->set_i_th(nullptr, 0); }, message},
      {"item", [&] { p->item(); }, message},
      {"set_item", [&] { p->set_item(nullptr); }, message},
      {"plus", [&] { p->plus(1); }, message},
  });
  // The refused creation routine changed nothing.
  EXPECT_EQ(p->c_pointer(), static_cast<void*>(bytes));
  EXPECT_EQ(p->byte_count(), unknown);
}

// A routine class of the system's own: the refusal messages name the object's class.
class TEST_ROUTINE final : public NX_ROUTINE {
  // Supplies the declaration of static_type(), which is defined just below.
  CADENZA_OBJECT
};

// The function-local static registers the class once, on first use. It is given a generic
// parameter so that its full name, TEST_ROUTINE [INTEGER_32], differs from its bare class name;
// the refusal test needs that difference.
const TypeInfo& TEST_ROUTINE::static_type() {
  static const TypeInfo& t = runtime::TypeRegistry::define({.class_name = "TEST_ROUTINE",
                                                            .generics = {&runtime::type_of<int32_t>()},
                                                            .parents = {&NX_ROUTINE::static_type()},
                                                            .factory = &runtime::create_instance<TEST_ROUTINE>});
  return t;
}

// Builds the rows for any routine object; the caller passes the class name it expects in the
// messages. For NX_ROUTINE the first message is "NX_ROUTINE.plus (from NX_POINTER) not yet
// implemented".
std::vector<Refusal> routine_refusals(const Ref<NX_ROUTINE>& r, const std::string& class_name) {
  const auto text = [&](const char* operation) {
    return class_name + "." + operation + " (from NX_POINTER) not yet implemented";
  };
  // The lambdas below capture by value because they are returned and run after this function has
  // ended; the references they copy keep the object alive. The count and
  // make_from_pointer_and_count rows expect element_size in their message, since both need the
  // size and it is that request which is refused.
  Ref<NX_POINTER> base = r;
  return {
      {"plus", [=] { r->plus(1); }, text("plus")},
      {"set_i_th", [=] { r->set_i_th(nullptr, 0); }, text("set_i_th")},
      {"i_th", [=] { r->i_th(0); }, text("i_th")},
      {"set_item", [=] { r->set_item(nullptr); }, text("set_item")},
      {"item", [=] { r->item(); }, text("item")},
      {"element_size", [=] { base->element_size(); }, text("element_size")},
      {"count", [=] { base->count(); }, text("element_size")},
      {"make_from_pointer_and_count", [=] { base->make_from_pointer_and_count(nullptr, 1); }, text("element_size")},
  };
}

// Used for its address alone and not called.
void entry_point() {}

TEST(Routine, RefusesElementOperationsNamingItsClass) {
  void* entry = reinterpret_cast<void*>(&entry_point);
  auto r = pointer_from<NX_ROUTINE>(entry);
  expect_refusals(routine_refusals(r, "NX_ROUTINE"));
  EXPECT_EQ(r->c_pointer(), entry);  // the refused creation routine changed nothing
}

TEST(Routine, RefusalNamesTheRunTimeClassWithoutGenericParameters) {
  auto r = runtime::ref_cast<NX_ROUTINE>(TEST_ROUTINE::static_type().create());
  ASSERT_TRUE(r);
  r->make_from_pointer(reinterpret_cast<void*>(&entry_point));
  // Precondition for the check that follows: unless the full name carries the generic parameter,
  // leaving it out of the messages would prove nothing.
  ASSERT_EQ(r->dynamic_type().name(), "TEST_ROUTINE [INTEGER_32]");
  expect_refusals(routine_refusals(r, "TEST_ROUTINE"));
}

// ---------------------------------------------------------------------------------------
// Slots whose elements are objects: native function addresses and variadic-list values.

void other_entry_point() {}

TEST(RoutinePointer, SlotsHoldFunctionAddresses) {
  void* const f = reinterpret_cast<void*>(&entry_point);
  void* const g = reinterpret_cast<void*>(&other_entry_point);
  void* slots[3] = {g, nullptr, nullptr};
  auto p = pointer_from<NX_ROUTINE_POINTER>(slots, 3);

  // What goes into the slot is the address held by the routine object, not the address of the
  // object, so slot 1 ends up equal to f. Its neighbours are checked because a wrong element size
  // would hit them.
  p->set_i_th(pointer_from<NX_ROUTINE>(f), 1);
  EXPECT_EQ(slots[0], g);
  EXPECT_EQ(slots[1], f);
  EXPECT_EQ(slots[2], nullptr);

  auto first = p->i_th(1);
  auto second = p->i_th(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->dynamic_type().name(), "NX_ROUTINE");
  EXPECT_EQ(first->c_pointer(), f);
  // An object read from a slot knows only the native address, so it has no routine attached.
  EXPECT_EQ(first->routine(), nullptr);
  EXPECT_NE(first.get(), second.get());  // a new object for every read
  EXPECT_TRUE(first->is_equal(second));
  EXPECT_EQ(p->item()->c_pointer(), g);
  // An empty slot reads as a routine object over the null address, not as a null reference.
  EXPECT_TRUE(p->i_th(2)->is_null());

  p->set_item(pointer_from<NX_ROUTINE>(f));
  EXPECT_EQ(slots[0], f);
}

TEST(RoutinePointer, NullElementRaisesBeforeWriting) {
  void* const g = reinterpret_cast<void*>(&other_entry_point);
  // Both slots start as g, so a null stored before the exception was raised would be visible
  // afterwards.
  void* slots[2] = {g, g};
  auto p = pointer_from<NX_ROUTINE_POINTER>(slots, 2);
  EXPECT_THROW(p->set_i_th(nullptr, 1), NullReferenceException);
  EXPECT_THROW(p->set_item(nullptr), NullReferenceException);
  EXPECT_EQ(slots[0], g);
  EXPECT_EQ(slots[1], g);
}

TEST(VaListPointer, SlotsHoldListValues) {
  // The contents are irrelevant; the three areas merely provide distinct addresses to act as list
  // values.
  int area_a[2] = {}, area_b[2] = {}, area_c[2] = {};
  void* slots[2] = {area_a, area_b};
  auto p = pointer_from<NX_VA_LIST_POINTER>(slots, 2);

  auto list = p->i_th(1);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->indirect_c_pointer(), static_cast<void*>(&slots[1]));  // a list over the slot
  // The list looks through the slot: its indirect address is &slots[1], and its current value is
  // what that slot holds, area_b.
  EXPECT_EQ(list->current_va_list(), static_cast<void*>(area_b));
  EXPECT_NE(p->i_th(1).get(), list.get());
  EXPECT_EQ(p->item()->current_va_list(), static_cast<void*>(area_a));

  auto value = runtime::make_ref<NX_VA_LIST>();
  value->set_direct_c_pointer(area_c);
  // Here the list holds its value directly, with no slot behind it. Storing it writes that value,
  // area_c, into slot 0.
  p->set_i_th(value, 0);
  EXPECT_EQ(slots[0], static_cast<void*>(area_c));
  EXPECT_EQ(slots[1], static_cast<void*>(area_b));
}

TEST(VaListPointer, NullElementRaisesBeforeWriting) {
  int area[2] = {};
  void* slots[2] = {area, area};
  auto p = pointer_from<NX_VA_LIST_POINTER>(slots, 2);
  EXPECT_THROW(p->set_i_th(nullptr, 1), NullReferenceException);
  EXPECT_THROW(p->set_item(nullptr), NullReferenceException);
  EXPECT_EQ(slots[0], static_cast<void*>(area));
  EXPECT_EQ(slots[1], static_cast<void*>(area));
}

// pointer_part answers what dynamic_cast answers, for pointers, arrays and objects that are no
// pointer, also once more types have been asked than the per-thread memo keeps.
TEST(PointerPart, AnswersAsDynamicCastDoesForEveryTypeAskedInTurn) {
  using runtime::make_ref;
  // dynamic_cast supplies the expected answer for each object, so the list needs no result column
  // and can be extended freely.
  const std::vector<Ref<runtime::Object>> objects = {
      make_ref<NX_INTEGER_8_POINTER>(),
      make_ref<NX_INTEGER_16_POINTER>(),
      make_ref<NX_INTEGER_32_POINTER>(),
      make_ref<NX_NATURAL_8_POINTER>(),
      make_ref<NX_REAL_32_POINTER>(),
      make_ref<NX_REAL_64_POINTER>(),
      make_ref<NX_VOID_POINTER>(),
      make_ref<NX_ROUTINE>(),
      array_of_size<NX_NATURAL_8_ARRAY>(4),
      array_of_size<NX_INTEGER_32_ARRAY>(2),
      make_ref<REAL_96>(),
      make_ref<NX_VA_LIST>(),
  };
  // The first round meets each type in turn; the later rounds ask again for types seen before,
  // whether the memo still has them or has since replaced them.
  for (int round = 0; round < 3; ++round) {
    for (const auto& object : objects) {
      SCOPED_TRACE(object->dynamic_type().name());
      EXPECT_EQ(pointer_part(object.get()), dynamic_cast<NX_POINTER*>(object.get()));
    }
  }
  EXPECT_EQ(pointer_part(nullptr), nullptr);
}

}  // namespace
}  // namespace cadenza::interop
