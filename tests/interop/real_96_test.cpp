// REAL_96, the 12-byte x87 extended real, and its pointer and array classes.

#include "interop/real_96.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace cadenza::interop {
namespace {

using Bytes = std::array<unsigned char, 12>;

Bytes bytes_of(const void* at) {
  Bytes b;
  std::memcpy(b.data(), at, b.size());
  return b;
}

Bytes bytes_of(const REAL_96& r) { return bytes_of(r.item_address()); }

Ref<REAL_96> real(long double v) { return REAL_96::from(v); }

const long double nan_value = std::numeric_limits<long double>::quiet_NaN();
const long double infinity = std::numeric_limits<long double>::infinity();

TEST(Real96, MakeDefaultIsPositiveZeroWithAllBytesZero) {
  // Made through the type's factory (no creation routine run), then dirtied, so that
  // make_default has to clear the value and the padding alike.
  Ref<REAL_96> r = runtime::ref_cast<REAL_96>(REAL_96::static_type().create());
  ASSERT_TRUE(r);
  std::memset(r->item_address(), 0xA5, 12);
  r->make_default();

  EXPECT_EQ(bytes_of(*r), Bytes{});
  EXPECT_EQ(r->value(), 0.0L);
  EXPECT_FALSE(std::signbit(r->value()));
  EXPECT_EQ(r->out(), "0.000000");
}

TEST(Real96, ValuesReadFromNativeMemoryPrintInFixedNotation) {
  struct Row {
    long double value;
    const char* text;
  };
  const Row rows[] = {
      {1.5L, "1.500000"},   {-2.25L, "-2.250000"}, {0.1L, "0.100000"}, {1234567.0L, "1234567.000000"},
      {-0.0L, "-0.000000"},
  };
  for (const Row& row : rows) {
    unsigned char native[12] = {};
    std::memcpy(native, &row.value, sizeof row.value);
    auto p = pointer_from<NX_REAL_96_POINTER>(native, 1);
    EXPECT_EQ(p->item()->out(), row.text) << row.text;
  }
}

TEST(Real96, IsLessIsTheOrderedLessThan) {
  struct Row {
    long double a, b;
    bool less;
  };
  const Row rows[] = {
      {1.0L, 2.0L, true},           {2.0L, 1.0L, false},      {1.0L, 1.0L, false},
      {-0.0L, 0.0L, false},         {0.0L, -0.0L, false},     {-infinity, infinity, true},
      {-1e4000L, 1e-4000L, true},  // beyond the range of a double
      {nan_value, 1.0L, false},     {1.0L, nan_value, false}, {nan_value, nan_value, false},
      {nan_value, infinity, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(real(row.a)->is_less(*real(row.b)), row.less) << row.a << " < " << row.b;
  }
}

TEST(Real96, IsEqualComparesAsRealsAndIgnoresPadding) {
  struct Row {
    long double a, b;
    bool equal;
  };
  const Row rows[] = {
      {1.0L, 1.0L, true},
      {1.0L, 2.0L, false},
      {0.0L, -0.0L, true},
      {infinity, infinity, true},
      {infinity, -infinity, false},
      {1.0L, 1.0L + std::numeric_limits<long double>::epsilon(), false},  // the 64-bit significand counts
      {nan_value, 1.0L, false},
      {1.0L, nan_value, false},
      {nan_value, nan_value, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(real(row.a)->is_equal(*real(row.b)), row.equal) << row.a << " == " << row.b;
  }

  // Not-a-number is not even equal to the very same object.
  Ref<REAL_96> nan = real(nan_value);
  EXPECT_FALSE(nan->is_equal(*nan));

  // Padding bytes play no part.
  Ref<REAL_96> plain = real(1.0L);
  Ref<REAL_96> padded = real(1.0L);
  static_cast<unsigned char*>(padded->item_address())[10] = 0x12;
  static_cast<unsigned char*>(padded->item_address())[11] = 0x34;
  EXPECT_TRUE(plain->is_equal(*padded));
  EXPECT_TRUE(padded->is_equal(*plain));

  // An object of another class is never equal.
  EXPECT_FALSE(plain->is_equal(*runtime::make_ref<Object>()));
}

TEST(Real96, ArraysCompareAllTwelveBytesOfEveryElement) {
  Ref<REAL_96> plain = real(1.0L);
  Ref<REAL_96> padded = real(1.0L);
  static_cast<unsigned char*>(padded->item_address())[11] = 0x7F;
  ASSERT_TRUE(plain->is_equal(*padded));

  auto a = array_of<NX_REAL_96_ARRAY>({real(3.0L), plain});
  auto b = array_of<NX_REAL_96_ARRAY>({real(3.0L), padded});
  auto c = array_of<NX_REAL_96_ARRAY>({real(3.0L), real(1.0L)});
  EXPECT_FALSE(a->is_equal(*b));
  EXPECT_FALSE(b->is_equal(*a));
  EXPECT_TRUE(a->is_equal(*c));  // same bytes in distinct blocks
}

TEST(Real96, SetIthWritesTheTwelveBytesOfElementTwo) {
  const long double values[] = {1.5L, -2.25L, 0.0L, -0.0L, 1e4000L, -infinity, nan_value};
  for (long double value : values) {
    unsigned char native[48];
    std::memset(native, 0x5A, sizeof native);
    auto p = pointer_from<NX_REAL_96_POINTER>(native, 4);
    Ref<REAL_96> v = real(value);
    static_cast<unsigned char*>(v->item_address())[10] = 0xC3;  // padding travels too

    p->set_i_th(v, 2);

    for (int k = 0; k < 48; ++k) {
      const unsigned char expected = k >= 24 && k < 36 ? bytes_of(*v)[k - 24] : 0x5A;
      ASSERT_EQ(native[k], expected) << "byte " << k << " for " << value;
    }
    Ref<REAL_96> back = p->i_th(2);
    EXPECT_NE(back.get(), v.get());  // a new value, not the one stored
    EXPECT_EQ(bytes_of(*back), bytes_of(*v));
    EXPECT_EQ(back->is_equal(*v), !std::isnan(value)) << value;
  }
}

TEST(Real96, ItemIsElementZeroAndReadsAreCopies) {
  unsigned char native[24] = {};
  auto p = pointer_from<NX_REAL_96_POINTER>(native, 2);
  p->set_item(real(-7.5L));
  EXPECT_EQ(bytes_of(native), bytes_of(*real(-7.5L)));
  EXPECT_EQ(bytes_of(native + 12), Bytes{});

  // Writing into a value that was read leaves native memory alone.
  Ref<REAL_96> read = p->item();
  read->set_value(9.0L);
  EXPECT_EQ(p->item()->value(), -7.5L);
}

TEST(Real96, OutCutsLongTextsToNinetyNineCharacters) {
  char full[400];
  const int length = std::snprintf(full, sizeof full, "%Lf", 1e100L);
  ASSERT_GT(length, 99);

  const std::string text = real(1e100L)->out();
  EXPECT_EQ(text, std::string(full, 99));

  // The longest text that fits is kept whole: 92 digits, the point and six decimals.
  const long double fits = 9e91L;
  std::snprintf(full, sizeof full, "%Lf", fits);
  ASSERT_EQ(std::strlen(full), 99u);
  EXPECT_EQ(real(fits)->out(), full);
}

TEST(Real96, MakeFromIterableCopiesEachValue) {
  std::vector<Ref<REAL_96>> values = {real(1.5L), real(-2.25L), real(1e4000L)};
  static_cast<unsigned char*>(values[1]->item_address())[11] = 0x99;
  auto a = array_of<NX_REAL_96_ARRAY>(values);

  ASSERT_EQ(a->total_count(), 3);
  EXPECT_TRUE(a->is_allocated_memory());
  EXPECT_EQ(a->byte_count(), 36);
  const auto* block = static_cast<const unsigned char*>(a->c_pointer());
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(bytes_of(block + 12 * k), bytes_of(*values[k])) << k;
    EXPECT_TRUE(a->i_th(k)->is_equal(*values[k])) << k;
  }

  // The array holds copies: changing a source value afterwards does not reach it.
  values[0]->set_value(100.0L);
  EXPECT_EQ(a->i_th(0)->value(), 1.5L);
}

}  // namespace
}  // namespace cadenza::interop
