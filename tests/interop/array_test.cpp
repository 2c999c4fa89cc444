// Native arrays: owned zero-filled blocks and views, element extent, copies, equality by
// contents, the refused pointer creation routines, and who frees which block.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "interop/basic_pointers.h"
#include "interop/nx_array_array.h"
#include "interop/nx_routine.h"
#include "interop/nx_va_list.h"
#include "interop/nx_void_pointer.h"
#include "interop/real_96.h"
#include "runtime/native_heap.h"
#include "tests/support/checks.h"

namespace cadenza::interop {
namespace {

using runtime::live_native_blocks;
using runtime::NullReferenceException;

// The extent an array reports when it views a block without being told its dimensions. It is the
// largest int32_t, and both total_count and byte_count answer it unchanged. count is derived from
// the bytes, so with 4-byte elements it answers 2147483647 / 4 = 536870911.
constexpr int32_t unknown = 0x7FFFFFFF;

using test_support::expect_refused;

// Checks that the test leaves as many counted native blocks as it found: an owned block
// that is not freed, or a block freed twice, shows up here.
class NativeBlocksTest : public ::testing::Test {
 protected:
  // Runs after the locals of the test body are gone, so every array held only by the body has
  // already released its block. Blocks a test allocates by hand must be freed inside the body.
  void TearDown() override {
    EXPECT_EQ(live_native_blocks(), blocks_at_start_) << "native blocks leaked or freed twice";
  }
  int32_t blocks_since_start() const { return live_native_blocks() - blocks_at_start_; }

  // Taken while the fixture is constructed, before the body allocates anything. Blocks left over
  // from earlier tests therefore do not affect the difference.
  const int32_t blocks_at_start_ = live_native_blocks();
};

// ---------------------------------------------------------------------------------------
// Every array class: element size, its pointer class, and sample elements numbered k.

template <class G>
struct BasicSamples {
  // Gives the sample numbered k. For bool a plain cast would turn every nonzero k into true, so
  // parity is used instead: 7, 8, 9 become true, false, true. Neighbouring numbers always differ,
  // which the copy test needs when it replaces sample 4 by sample 5.
  static G value(int32_t k) {
    if constexpr (std::is_same_v<G, bool>) {
      return k % 2 != 0;
    } else {
      return static_cast<G>(k);
    }
  }
  static bool same(G a, G b) { return a == b; }
};

// The quarter makes each sample non-integral yet exact in binary, as in 7.25 for k = 7, so a
// conversion through an integer would show. Elements are references, and same compares the numbers
// they hold, not the objects.
struct Real96Samples {
  static Ref<REAL_96> value(int32_t k) { return REAL_96::from(k + 0.25L); }
  static bool same(const Ref<REAL_96>& a, const Ref<REAL_96>& b) { return a->value() == b->value(); }
};

// The addresses are made up, such as 0x1007 for k = 7, and must never be called. Comparing them is
// enough to see whether an element survived the trip through native memory.
struct RoutineSamples {
  static Ref<NX_ROUTINE> value(int32_t k) { return pointer_from<NX_ROUTINE>(reinterpret_cast<void*>(0x1000 + k)); }
  static bool same(const Ref<NX_ROUTINE>& a, const Ref<NX_ROUTINE>& b) { return a->c_pointer() == b->c_pointer(); }
};

// Each sample is a fresh object set directly to a made-up position, 0x2007 for k = 7. Nothing is
// read from there; same compares the current positions because two distinct objects can stand for
// the same list.
struct VaListSamples {
  static Ref<NX_VA_LIST> value(int32_t k) {
    auto list = runtime::make_ref<NX_VA_LIST>();
    list->set_direct_c_pointer(reinterpret_cast<void*>(0x2000 + k));
    return list;
  }
  static bool same(const Ref<NX_VA_LIST>& a, const Ref<NX_VA_LIST>& b) {
    return a->current_va_list() == b->current_va_list();
  }
};

// Declared without a body, so an array class that is listed for the typed tests but has no row
// below fails to compile.
template <class A>
struct ArrayTraits;

// Each specialization inherits its value and same functions from SAMPLES. The names come from the
// macro arguments as spelled, and the tests compare them with the run-time class names, so a row
// has to use the exact class names and not an alias.
#define ARRAY_TRAITS(A, P, SIZE, SAMPLES)           \
  template <>                                       \
  struct ArrayTraits<A> : SAMPLES {                 \
    using Pointer = P;                              \
    static constexpr const char* name = #A;         \
    static constexpr const char* pointer_name = #P; \
    static constexpr int32_t size = SIZE;           \
  };

// The sizes are written out as numbers, so the tests check element_size and byte_count against
// values that do not come from the array classes. Three REAL_96 elements, for example, must take 3
// * 12 = 36 bytes.
ARRAY_TRAITS(NX_NATURAL_8_ARRAY, NX_NATURAL_8_POINTER, 1, BasicSamples<uint8_t>)
ARRAY_TRAITS(NX_INTEGER_8_ARRAY, NX_INTEGER_8_POINTER, 1, BasicSamples<int8_t>)
ARRAY_TRAITS(NX_NATURAL_16_ARRAY, NX_NATURAL_16_POINTER, 2, BasicSamples<uint16_t>)
ARRAY_TRAITS(NX_INTEGER_16_ARRAY, NX_INTEGER_16_POINTER, 2, BasicSamples<int16_t>)
ARRAY_TRAITS(NX_NATURAL_32_ARRAY, NX_NATURAL_32_POINTER, 4, BasicSamples<uint32_t>)
ARRAY_TRAITS(NX_INTEGER_32_ARRAY, NX_INTEGER_32_POINTER, 4, BasicSamples<int32_t>)
ARRAY_TRAITS(NX_NATURAL_64_ARRAY, NX_NATURAL_64_POINTER, 8, BasicSamples<uint64_t>)
ARRAY_TRAITS(NX_INTEGER_64_ARRAY, NX_INTEGER_64_POINTER, 8, BasicSamples<int64_t>)
ARRAY_TRAITS(NX_REAL_32_ARRAY, NX_REAL_32_POINTER, 4, BasicSamples<float>)
ARRAY_TRAITS(NX_REAL_64_ARRAY, NX_REAL_64_POINTER, 8, BasicSamples<double>)
ARRAY_TRAITS(NX_BOOLEAN_ARRAY, NX_BOOLEAN_POINTER, 1, BasicSamples<bool>)
ARRAY_TRAITS(NX_REAL_96_ARRAY, NX_REAL_96_POINTER, 12, Real96Samples)
ARRAY_TRAITS(NX_ROUTINE_ARRAY, NX_ROUTINE_POINTER, 4, RoutineSamples)
ARRAY_TRAITS(NX_VA_LIST_ARRAY, NX_VA_LIST_POINTER, 4, VaListSamples)

#undef ARRAY_TRAITS

template <class T>
class ArrayClassTest : public NativeBlocksTest {
 protected:
  using Traits = ArrayTraits<T>;
  using Pointer = typename Traits::Pointer;
  // Repeated here so that the typed tests can write this->size. Their base class depends on the
  // type parameter, and an unqualified name would not be looked up in it.
  static constexpr int32_t size = Traits::size;
  static constexpr const char* class_name = Traits::name;
  static constexpr const char* pointer_name = Traits::pointer_name;

  // A blank array made from its run-time class, as a caller that knows the class only by
  // its type makes one.
  static Ref<T> blank() {
    auto a = runtime::ref_cast<T>(T::static_type().create());
    // Records a failure but does not stop the test, and the null reference still goes back to the
    // caller. The first typed test therefore asserts the result before using it.
    EXPECT_TRUE(a) << class_name << " does not create itself";
    return a;
  }

  // Turns sample numbers into elements of the class under test, in the order given. For the
  // boolean array the result is a std::vector<bool>, and for the reference element types each
  // entry is its own object.
  static std::vector<typename T::value_type> values(std::initializer_list<int32_t> ks) {
    std::vector<typename T::value_type> v;
    for (int32_t k : ks) v.push_back(Traits::value(k));
    return v;
  }

  // Looks at raw bytes, so it serves every element type. With zero bytes it answers true without
  // touching p.
  static bool all_zero(const void* p, int32_t bytes) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (int32_t i = 0; i < bytes; ++i)
      if (b[i] != 0) return false;
    return true;
  }
};

// googletest calls GetName for each type and puts the answer in the test name, so a failure shows
// the array class instead of its position in the type list.
struct TraitsName {
  template <class T>
  static std::string GetName(int) {
    return ArrayTraits<T>::name;
  }
};

using ArrayClasses = ::testing::Types<NX_NATURAL_8_ARRAY, NX_INTEGER_8_ARRAY, NX_NATURAL_16_ARRAY, NX_INTEGER_16_ARRAY,
                                      NX_NATURAL_32_ARRAY, NX_INTEGER_32_ARRAY, NX_NATURAL_64_ARRAY,
                                      NX_INTEGER_64_ARRAY, NX_REAL_32_ARRAY, NX_REAL_64_ARRAY, NX_BOOLEAN_ARRAY,
                                      NX_REAL_96_ARRAY, NX_ROUTINE_ARRAY, NX_VA_LIST_ARRAY>;
TYPED_TEST_SUITE(ArrayClassTest, ArrayClasses, TraitsName);

TYPED_TEST(ArrayClassTest, IsAnArrayOfItsElementTypeAndAPointerOfItsPointerClass) {
  auto a = this->blank();
  ASSERT_TRUE(a);
  const TypeInfo& type = a->dynamic_type();
  EXPECT_EQ(type.name(), this->class_name);
  // Compares the addresses of the two type descriptions: the array and its pointer class must
  // share one element type object, not merely two with the same name.
  EXPECT_EQ(&a->element_type(), &runtime::make_ref<typename TestFixture::Pointer>()->element_type());
  EXPECT_TRUE(type.conforms_to(array_type_over(a->element_type())));
  // An array class has to conform to two types at once, the array type over its element and its
  // pointer class. Code that accepts either one can then take the array.
  EXPECT_TRUE(type.conforms_to(TestFixture::Pointer::static_type()));
  EXPECT_EQ(a->element_size(), this->size);
}

TYPED_TEST(ArrayClassTest, MakeAllocatesAZeroFilledOwnedBlockOfTheFirstDimension) {
  struct Case {
    std::vector<int32_t> dimensions;
    int32_t total_count;
  };
  // Only the first dimension sets the size: {4, 8} gives 4 elements, not 32, which for a 4-byte
  // element means 16 bytes. A first dimension of 0 still makes an array that counts as owned, but
  // its address and block count are left unchecked.
  const Case cases[] = {{{16}, 16}, {{4, 8}, 4}, {{1}, 1}, {{0}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first dimension " << c.dimensions.front());
    auto a = this->blank();
    a->make(c.dimensions);
    EXPECT_TRUE(a->is_allocated_memory());
    EXPECT_EQ(a->total_count(), c.total_count);
    EXPECT_EQ(a->byte_count(), c.total_count * this->size);
    EXPECT_EQ(a->count(), c.total_count);
    if (c.total_count > 0) {
      ASSERT_FALSE(a->is_null());
      EXPECT_TRUE(this->all_zero(a->c_pointer(), a->byte_count()));
      // The array of the previous case was released at the end of its loop pass, so exactly one
      // block is live each time.
      EXPECT_EQ(this->blocks_since_start(), 1);
    }
  }
}

TYPED_TEST(ArrayClassTest, ViewsOfAnExistingBlockAreNotOwned) {
  void* block = runtime::native_malloc(static_cast<std::size_t>(8 * this->size));

  // Held as a plain pointer reference, so the creation routine and the extents are reached through
  // the pointer class. The queries that belong to arrays need the cast below.
  Ref<NX_POINTER> unknown_view = this->blank();
  unknown_view->make_from_pointer(block);
  auto* as_array = dynamic_cast<NX_ARRAY*>(unknown_view.get());
  ASSERT_NE(as_array, nullptr);
  EXPECT_EQ(unknown_view->c_pointer(), block);
  EXPECT_EQ(as_array->total_count(), unknown);
  EXPECT_EQ(unknown_view->byte_count(), unknown);
  // count divides the byte count even when that is the unknown marker, while total_count passes
  // the marker on. For REAL_96 this gives 2147483647 / 12 = 178956970.
  EXPECT_EQ(unknown_view->count(), unknown / this->size);
  EXPECT_FALSE(as_array->is_allocated_memory());

  auto known_view = this->blank();
  // Of {3, 9} only the 3 counts, so the view covers the first three of the eight elements in the
  // block.
  static_cast<NX_ARRAY&>(*known_view).make_from_pointer_and_dimensions(block, {3, 9});
  EXPECT_EQ(known_view->c_pointer(), block);
  EXPECT_EQ(known_view->total_count(), 3);
  EXPECT_EQ(known_view->byte_count(), 3 * this->size);
  EXPECT_EQ(known_view->count(), 3);
  EXPECT_FALSE(known_view->is_allocated_memory());

  // Releases both views before the count is taken. The one block still live is the test's own,
  // which it then frees itself.
  unknown_view = nullptr;
  known_view = nullptr;
  EXPECT_EQ(this->blocks_since_start(), 1) << "a view freed the block it viewed";
  runtime::native_free(block);
}

TYPED_TEST(ArrayClassTest, MakeFromIterableHoldsTheValuesInOrder) {
  auto a = this->blank();
  a->make_from_iterable(this->values({7, 8, 9}));
  EXPECT_TRUE(a->is_allocated_memory());
  EXPECT_EQ(a->total_count(), 3);
  EXPECT_EQ(a->byte_count(), 3 * this->size);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Indexes start at 0, so index 0 holds sample 7 and index 2 holds sample 9.
    EXPECT_TRUE(TestFixture::Traits::same(a->i_th(i), TestFixture::Traits::value(7 + i)));
  }

  // An empty sequence is accepted and gives an owned array with zero elements, not an error.
  auto empty = array_of<TypeParam>({});
  EXPECT_EQ(empty->total_count(), 0);
  EXPECT_EQ(empty->byte_count(), 0);
  EXPECT_TRUE(empty->is_allocated_memory());
}

TYPED_TEST(ArrayClassTest, CopyIsAnIndependentOwnedBlockWithEqualContents) {
  auto a = array_of<TypeParam>(this->values({1, 2, 3, 4}));
  auto b = this->blank();
  b->copy(*a);
  EXPECT_TRUE(b->is_allocated_memory());
  EXPECT_NE(b->c_pointer(), a->c_pointer());
  EXPECT_EQ(b->total_count(), 4);
  EXPECT_EQ(b->byte_count(), 4 * this->size);
  EXPECT_EQ(std::memcmp(a->c_pointer(), b->c_pointer(), static_cast<std::size_t>(4 * this->size)), 0);
  EXPECT_TRUE(a->is_equal(*b));
  EXPECT_TRUE(b->is_equal(*a));
  // One block belongs to the source and one to the copy.
  EXPECT_EQ(this->blocks_since_start(), 2);

  // The value comes first and the index second. Sample 5 replaces sample 4 in the last element of
  // the copy; the source must still hold sample 4, and the two stop being equal.
  b->set_i_th(TestFixture::Traits::value(5), 3);
  EXPECT_TRUE(TestFixture::Traits::same(a->i_th(3), TestFixture::Traits::value(4)));
  EXPECT_FALSE(a->is_equal(*b));
}

TYPED_TEST(ArrayClassTest, EqualityComparesEveryByteOfEveryElement) {
  auto a = array_of_size<TypeParam>(3);
  auto b = array_of_size<TypeParam>(3);
  ASSERT_NE(a->c_pointer(), b->c_pointer());
  EXPECT_TRUE(a->is_equal(*b));

  auto* bytes = static_cast<unsigned char*>(b->c_pointer());
  // The first and the last byte mark the two ends of the comparison: with 4-byte elements these
  // are bytes 0 and 11. A comparison that covered only one element, or stopped short of the end,
  // would miss the second.
  for (int32_t i : {0, 3 * this->size - 1}) {
    SCOPED_TRACE(testing::Message() << "byte " << i);
    bytes[i] = 0x40;
    EXPECT_FALSE(a->is_equal(*b));
    EXPECT_FALSE(b->is_equal(*a));
    // Put back to zero so that the next pass differs in its own byte alone.
    bytes[i] = 0;
  }
  // Both arrays are zero-filled, so only the count, 3 against 2, can tell them apart.
  EXPECT_FALSE(a->is_equal(*array_of_size<TypeParam>(2))) << "counts differ over an equal prefix";
}

TYPED_TEST(ArrayClassTest, RefusesThePointerCreationRoutines) {
  // Sixteen bytes hold at least one element of every class, the largest being 12 bytes, so the
  // arguments are valid in themselves and it is the routine that is refused.
  unsigned char bytes[16] = {};
  auto a = array_of_size<TypeParam>(2);
  void* const block = a->c_pointer();
  Ref<NX_POINTER> base = a;
  const std::string message = "Not possible for arrays.";
  expect_refused([&] { base->make_from_other(pointer_from<typename TestFixture::Pointer>(bytes, 1)); }, message);
  // A null argument gets the same message, so the refusal comes before the argument is looked at.
  expect_refused([&] { base->make_from_other(nullptr); }, message);
  expect_refused([&] { base->make_from_pointer_and_count(bytes, 1); }, message);
  // Dimensions without an entry are refused too, rather than read past their end.
  EXPECT_THROW(a->make({}), runtime::Exception);
  EXPECT_THROW(a->make_from_pointer_and_dimensions(bytes, {}), runtime::Exception);

  // After all five refusals the array must still have its block, its extents and its ownership. A
  // routine that released the old block before checking its arguments would fail here.
  EXPECT_EQ(a->c_pointer(), block);
  EXPECT_EQ(a->total_count(), 2);
  EXPECT_EQ(a->byte_count(), 2 * this->size);
  EXPECT_TRUE(a->is_allocated_memory());
}

TYPED_TEST(ArrayClassTest, PlusAnswersAPointerOfThePointerClass) {
  auto a = array_of_size<TypeParam>(5);
  auto p = a->plus(2);
  // Settled at compile time: plus on a typed array returns the typed pointer, so callers need no
  // cast.
  static_assert(std::is_same_v<decltype(p), Ref<typename TestFixture::Pointer>>);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->dynamic_type().name(), this->pointer_name);
  EXPECT_EQ(dynamic_cast<NX_ARRAY*>(p.get()), nullptr);
  // The offset counts elements, not bytes. With 8-byte elements plus(2) moves 16 bytes on and
  // leaves 3 * 8 = 24 of the 40 bytes, while the array itself keeps its full extent.
  EXPECT_EQ(p->c_pointer(), test_support::offset_address(a->c_pointer(), 2 * this->size));
  EXPECT_EQ(p->byte_count(), 3 * this->size);
  EXPECT_EQ(a->byte_count(), 5 * this->size);
}

// ---------------------------------------------------------------------------------------
// Equality by contents across classes.

template <class A>
Ref<A> view(void* p, int32_t n) {
  auto a = runtime::make_ref<A>();
  // Takes over the address without copying, so the memory at p has to outlive the view.
  a->make_from_pointer_and_dimensions(p, {n});
  return a;
}

TEST(ArrayEquality, ComparesAddressElementTypeCountAndBytes) {
  // The same bytes at two addresses, which separates equality by address from equality by
  // contents. The alignment lets the buffer also be viewed as 32-bit integers.
  alignas(8) unsigned char shared[16] = {1, 2, 3, 4};
  alignas(8) unsigned char copy_of_shared[16] = {1, 2, 3, 4};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Ref<NX_POINTER> a;
    Ref<NX_POINTER> b;
    bool equal;
  };
  // Together the cases give the order of the rules. The same address is equal whatever the classes
  // and counts. Otherwise both sides must be arrays with the same element type and a known, equal
  // count, and their bytes must match. Since bytes decide, a NaN equals itself, while 0.0 and -0.0
  // differ in the sign bit.
  const Case cases[] = {
      {"equal bytes at different addresses", array_of<NX_NATURAL_8_ARRAY>({1, 2, 3}),
       array_of<NX_NATURAL_8_ARRAY>({1, 2, 3}), true},
      {"one byte differs", array_of<NX_NATURAL_8_ARRAY>({1, 2, 3}), array_of<NX_NATURAL_8_ARRAY>({1, 2, 4}), false},
      {"NATURAL_8 and INTEGER_8 over equal bytes", array_of<NX_NATURAL_8_ARRAY>({1, 2, 3}),
       array_of<NX_INTEGER_8_ARRAY>({1, 2, 3}), false},
      {"same address, different classes and counts", view<NX_NATURAL_8_ARRAY>(shared, 16),
       view<NX_INTEGER_32_ARRAY>(shared, 1), true},
      {"same address, an array and a pointer", view<NX_NATURAL_8_ARRAY>(shared, 4),
       pointer_from<NX_VOID_POINTER>(shared), true},
      {"an array and a pointer over equal bytes", view<NX_NATURAL_8_ARRAY>(shared, 4),
       pointer_from<NX_NATURAL_8_POINTER>(copy_of_shared, 4), false},
      {"two empty arrays", array_of_size<NX_INTEGER_32_ARRAY>(0), array_of_size<NX_INTEGER_32_ARRAY>(0), true},
      {"NaN elements with the same bits", array_of<NX_REAL_32_ARRAY>({nan, 1.0f}),
       array_of<NX_REAL_32_ARRAY>({nan, 1.0f}), true},
      {"+0.0 and -0.0 differ as bytes", array_of<NX_REAL_64_ARRAY>({0.0}), array_of<NX_REAL_64_ARRAY>({-0.0}), false},
      // Unknown extents at different addresses: treated as unequal instead of comparing
      // 0x7FFFFFFF elements.
      {"unknown extents at different addresses", pointer_from<NX_NATURAL_8_ARRAY>(shared),
       pointer_from<NX_NATURAL_8_ARRAY>(copy_of_shared), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The object equality that the base library's equality test and containers call.
    EXPECT_EQ(static_cast<const Object&>(*c.a).is_equal(*c.b), c.equal);
    // Equality has to hold in both directions, even when the two sides have different classes.
    EXPECT_EQ(static_cast<const Object&>(*c.b).is_equal(*c.a), c.equal);
    // The overload that takes a pointer reference must agree with the object equality checked
    // above.
    EXPECT_EQ(c.a->is_equal(c.b), c.equal);
  }
}

TEST(ArrayEquality, NullOtherRaises) {
  auto a = array_of_size<NX_NATURAL_8_ARRAY>(1);
  // A null argument raises instead of answering false.
  EXPECT_THROW(a->is_equal(Ref<NX_POINTER>()), NullReferenceException);
}

// ---------------------------------------------------------------------------------------
// Ownership: an owned block is freed exactly once, when the last reference goes; a view
// never frees.

using ArrayOwnership = NativeBlocksTest;

TEST_F(ArrayOwnership, OwnedBlockIsFreedWhenTheLastReferenceGoes) {
  auto a = array_of_size<NX_INTEGER_32_ARRAY>(4);
  EXPECT_EQ(blocks_since_start(), 1);
  // The last reference is one to the pointer base class, so the block must also be freed when the
  // array is released through that type.
  Ref<NX_POINTER> other = a;
  a = nullptr;
  EXPECT_EQ(blocks_since_start(), 1);
  EXPECT_EQ(other->count(), 4);  // still usable through the remaining reference
  other = nullptr;
  EXPECT_EQ(blocks_since_start(), 0);
}

TEST_F(ArrayOwnership, ViewNeverFrees) {
  auto* block = static_cast<unsigned char*>(runtime::native_malloc(16));
  // Marks the last byte, which is read again once the views are gone.
  block[15] = 0x5A;
  {
    auto unknown_view = pointer_from<NX_NATURAL_8_ARRAY>(block);
    auto known_view = view<NX_NATURAL_16_ARRAY>(block, 8);
    auto pointer = runtime::make_ref<NX_NATURAL_8_POINTER>();
    // An array refuses make_from_other as a target but is accepted as the source here. The pointer
    // takes over the byte extent, 8 elements of 2 bytes = 16.
    pointer->make_from_other(known_view);
    EXPECT_EQ(pointer->byte_count(), 16);
  }
  EXPECT_EQ(blocks_since_start(), 1);
  EXPECT_EQ(block[15], 0x5A);
  runtime::native_free(block);
}

TEST_F(ArrayOwnership, RunningACreationRoutineAgainFreesTheOwnedBlockItReplaces) {
  // Counted like any other block, so the total is 2 from here on: this one and the array's own.
  auto* foreign = static_cast<unsigned char*>(runtime::native_malloc(8));
  auto a = array_of_size<NX_NATURAL_8_ARRAY>(4);
  EXPECT_EQ(blocks_since_start(), 2);

  a->make({8});
  EXPECT_EQ(blocks_since_start(), 2) << "make leaked the block it replaced";
  a->make_from_iterable({1, 2, 3});
  EXPECT_EQ(blocks_since_start(), 2) << "make_from_iterable leaked the block it replaced";

  auto source = array_of<NX_NATURAL_8_ARRAY>({9, 9});
  a->copy(*source);
  // The three blocks are the foreign one, the source's and the array's new one.
  EXPECT_EQ(blocks_since_start(), 3) << "copy leaked the block it replaced";
  EXPECT_TRUE(a->is_equal(*source));

  // A view that replaces an owned block frees the block and stops owning.
  a->make_from_pointer(foreign);
  EXPECT_FALSE(a->is_allocated_memory());
  // The array's own block is gone, which leaves the foreign block and the source's.
  EXPECT_EQ(blocks_since_start(), 2);
  a->make_from_pointer_and_dimensions(foreign, {8});
  EXPECT_FALSE(a->is_allocated_memory());
  a = nullptr;
  // The array owned blocks earlier but ends as a view, so releasing it must not change the count.
  EXPECT_EQ(blocks_since_start(), 2) << "a former owner freed the block it viewed";

  source = nullptr;
  runtime::native_free(foreign);
}

// A view of an address inside the array's own block keeps the block: the array still owns
// it and frees it when it goes, and a later view elsewhere frees it then.
TEST_F(ArrayOwnership, AViewInsideTheOwnBlockKeepsTheBlock) {
  // first_element says how many elements into the array's own block the new view starts, and
  // total_count is the extent expected afterwards. The routines are called on a block of four
  // elements holding 10 to 13.
  const struct {
    const char* operation;
    int32_t first_element;
    std::function<void(NX_INTEGER_32_ARRAY&, void*)> view;
    int32_t total_count;
  } cases[] = {
      {"make_from_pointer at the start", 0, [](NX_INTEGER_32_ARRAY& a, void* p) { a.make_from_pointer(p); }, unknown},
      {"make_from_pointer inside", 2, [](NX_INTEGER_32_ARRAY& a, void* p) { a.make_from_pointer(p); }, unknown},
      {"make_from_pointer_and_dimensions at the start", 0,
       [](NX_INTEGER_32_ARRAY& a, void* p) { a.make_from_pointer_and_dimensions(p, {2}); }, 2},
      {"make_from_pointer_and_dimensions at the last element", 3,
       [](NX_INTEGER_32_ARRAY& a, void* p) { a.make_from_pointer_and_dimensions(p, {1}); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    auto a = array_of<NX_INTEGER_32_ARRAY>({10, 11, 12, 13});
    // The address is computed from the array's present block just before the call. For
    // first_element 2 it lies 4 * 2 = 8 bytes in, so index 0 then reads 10 + 2 = 12.
    c.view(*a, test_support::offset_address(a->c_pointer(), 4 * c.first_element));
    EXPECT_TRUE(a->is_allocated_memory());
    EXPECT_EQ(blocks_since_start(), 1) << "the own block was freed";
    EXPECT_EQ(a->total_count(), c.total_count);
    EXPECT_EQ(a->i_th(0), 10 + c.first_element);
    // Writes -1 at index 0 through the view, which shows that the kept block is still usable and
    // not just still counted.
    a->set_i_th(-1, 0);
    EXPECT_EQ(a->i_th(0), -1);

    // A view outside the block lets the block go.
    int32_t elsewhere = 5;
    // The new address is a local variable, not a counted block, so the count drops to 0 as soon as
    // the array lets its own block go.
    a->make_from_pointer_and_dimensions(&elsewhere, {1});
    EXPECT_FALSE(a->is_allocated_memory());
    EXPECT_EQ(blocks_since_start(), 0);
    EXPECT_EQ(a->i_th(0), 5);
  }
  // The address just past the block lies outside it.
  auto a = array_of<NX_INTEGER_32_ARRAY>({1, 2});
  // Two 4-byte elements fill bytes 0 to 7, so offset 8 is the first address outside. A view there
  // releases the block even though it covers no elements.
  a->make_from_pointer_and_dimensions(test_support::offset_address(a->c_pointer(), 8), {0});
  EXPECT_FALSE(a->is_allocated_memory());
  EXPECT_EQ(blocks_since_start(), 0);

  // Kept until the array goes.
  a = array_of<NX_INTEGER_32_ARRAY>({1, 2});
  // The view starts at the second element, but what has to be freed in the end is the block from
  // its original start, not from the viewed address.
  a->make_from_pointer(test_support::offset_address(a->c_pointer(), 4));
  EXPECT_EQ(a->i_th(0), 2);
  a = nullptr;
  EXPECT_EQ(blocks_since_start(), 0) << "the kept block leaked";
}

TEST_F(ArrayOwnership, AMultiDimensionViewInsideTheOwnBlockKeepsTheBlock) {
  auto table = runtime::make_ref<NX_ARRAY_ARRAY<int32_t>>();
  table->make({2, 2});
  // Stores 0, 1, 2, 3 one after the other, which makes the rows {0, 1} and {2, 3}.
  for (int32_t i = 0; i < 4; ++i) std::memcpy(test_support::offset_address(table->c_pointer(), 4 * i), &i, 4);
  // Eight bytes skip the two 4-byte elements of the first row, so the view is one row long and
  // holds 2 and 3.
  table->make_from_pointer_and_dimensions(test_support::offset_address(table->c_pointer(), 8), {1, 2});
  EXPECT_TRUE(table->is_allocated_memory());
  EXPECT_EQ(blocks_since_start(), 1) << "the own block was freed";
  // Indexing a table of two dimensions answers a row, which is itself an array and has to be cast
  // to its element class.
  auto row = runtime::ref_cast<NX_INTEGER_32_ARRAY>(table->i_th(0));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->i_th(0), 2);
  EXPECT_EQ(row->i_th(1), 3);

  // Copying the table onto itself reads the viewed elements before the old block goes.
  table->copy(*table);
  EXPECT_EQ(blocks_since_start(), 1);
  // The copy holds just the viewed row: 1 * 2 elements, not the 4 of the first block.
  EXPECT_EQ(table->total_count(), 2);
  row = runtime::ref_cast<NX_INTEGER_32_ARRAY>(table->i_th(0));
  EXPECT_EQ(row->i_th(1), 3);
  row = nullptr;
  table = nullptr;
  EXPECT_EQ(blocks_since_start(), 0) << "the kept block leaked";
}

TEST_F(ArrayOwnership, CopyTurnsAViewIntoAnOwnerWithoutFreeingTheViewedBlock) {
  auto* foreign = static_cast<unsigned char*>(runtime::native_malloc(4));
  std::memset(foreign, 7, 4);
  auto a = view<NX_NATURAL_8_ARRAY>(foreign, 4);
  auto source = array_of<NX_NATURAL_8_ARRAY>({1, 2});
  a->copy(*source);
  EXPECT_TRUE(a->is_allocated_memory());
  EXPECT_NE(a->c_pointer(), static_cast<void*>(foreign));
  // The foreign block, the source's block and the new one made by copy.
  EXPECT_EQ(blocks_since_start(), 3);
  a = nullptr;
  EXPECT_EQ(blocks_since_start(), 2);
  // The foreign bytes are still 7, so copy wrote to a block of its own and not through the view.
  EXPECT_EQ(foreign[3], 7);
  source = nullptr;
  runtime::native_free(foreign);
}

TEST_F(ArrayOwnership, CopyOfAnUnknownExtentIsRefusedAndChangesNothing) {
  unsigned char bytes[4] = {};
  // Made from an address alone, so its extent is the unknown marker and there is no length to
  // copy.
  auto source = pointer_from<NX_NATURAL_8_ARRAY>(bytes);
  auto a = array_of_size<NX_NATURAL_8_ARRAY>(2);
  void* const block = a->c_pointer();
  EXPECT_THROW(a->copy(*source), runtime::Exception);
  // The refusal comes before the target gives anything up. The source's bytes are on the stack, so
  // the single block counted is the target's.
  EXPECT_EQ(a->c_pointer(), block);
  EXPECT_TRUE(a->is_allocated_memory());
  EXPECT_EQ(blocks_since_start(), 1);
}

// A field-by-field duplicate of an owned array views the source's block; only `copy` makes
// it an owner, so neither frees the other's block.
TEST(ArrayDuplicate, ADuplicateViewsUntilCopied) {
  // This test has no counting fixture, so it takes the count itself. The inner scope releases both
  // arrays before the second reading.
  const int32_t before = live_native_blocks();
  {
    auto source = array_of<NX_INTEGER_16_ARRAY>({7, 8, 9});
    auto duplicate = runtime::make_ref<NX_INTEGER_16_ARRAY>(*source);
    EXPECT_FALSE(duplicate->is_allocated_memory());
    EXPECT_EQ(duplicate->c_pointer(), source->c_pointer());
    // The source is still the owner at this point, so copy must make a new block for the duplicate
    // without freeing the shared one.
    duplicate->copy(*source);
    EXPECT_TRUE(duplicate->is_allocated_memory());
    EXPECT_NE(duplicate->c_pointer(), source->c_pointer());
    EXPECT_TRUE(duplicate->is_equal(*source));
  }
  EXPECT_EQ(live_native_blocks(), before);
}

// Copying an array onto itself keeps its elements (the old block goes after the copy).
TEST(ArrayDuplicate, CopyOntoItselfKeepsTheElements) {
  auto a = array_of<NX_INTEGER_32_ARRAY>({7, 8, 9});
  const void* old_block = a->c_pointer();
  // Source and target are one object here. Releasing the block first would leave nothing to read
  // the elements from.
  a->copy(*a);
  EXPECT_TRUE(a->is_allocated_memory());
  EXPECT_EQ(a->total_count(), 3);
  EXPECT_EQ(a->i_th(0), 7);
  EXPECT_EQ(a->i_th(2), 9);
  (void)old_block;
}

}  // namespace
}  // namespace cadenza::interop
