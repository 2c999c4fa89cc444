// Pointers to and arrays of records and native addresses, and multi-dimensional arrays:
// element views, structure assignment, pointer arithmetic over whole elements, the
// process-wide element caches, the refusals of the array classes, and the wrapper class
// that each composite element type maps to.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bindings/records/engine_records.h"
#include "bindings/records/sdl_records.h"
#include "interop/basic_pointers.h"
#include "interop/element_caches.h"
#include "interop/nx_array_array.h"
#include "interop/nx_class_pointer.h"
#include "interop/nx_pointer_pointer.h"
#include "interop/nx_utilities.h"
#include "interop/nx_void_pointer.h"
#include "runtime/native_heap.h"
#include "tests/support/checks.h"

namespace cadenza::bindings {
namespace {

using interop::NX_ARRAY_ARRAY;
using interop::NX_CLASS_ARRAY;
using interop::NX_CLASS_POINTER;
using interop::NX_INTEGER_32_ARRAY;
using interop::NX_INTEGER_8_POINTER;
using interop::NX_POINTER;
using interop::NX_POINTER_ARRAY;
using interop::NX_POINTER_POINTER;
using interop::NX_VOID_POINTER;
using interop::pointer_from;
using runtime::NullReferenceException;

// The byte count that a pointer answers when it is built from an address without an element count.
// It is the largest int32_t, not a real extent, so it says nothing about how much memory lies
// behind the address.
constexpr int32_t unknown = 0x7FFFFFFF;

// Steps by bytes, not by elements, and checks no bounds: element 2 of a table of 60-byte records
// is at(base, 120). The caller keeps the result inside the block, or just past it when only the
// address is compared.
unsigned char* at(void* p, int32_t bytes) { return static_cast<unsigned char*>(p) + bytes; }

// Takes the base reference because `i_th` of the pointer and array-of-array classes is held as
// NX_POINTER, so addresses can be compared without a cast. The reference itself must be set,
// though the address in it may be null.
void* address_of(const Ref<NX_POINTER>& p) { return p->c_pointer(); }

using test_support::expect_refused;

// ---------------------------------------------------------------------------------------
// NX_CLASS_POINTER over a native table of three channel records.

class ChannelTable : public ::testing::Test {
 protected:
  // Written as a number rather than read from the class, so a changed record size makes these
  // tests fail instead of moving the expected addresses along with it. Element n starts at byte n
  // * 60.
  static constexpr int32_t record = 60;

  // Gives each byte its own index as value. The 180 indexes fit in an unsigned char without
  // wrapping, so no value occurs twice and a write or copy that lands in the wrong place shows.
  void SetUp() override {
    for (int32_t i = 0; i < 3 * record; ++i) bytes[i] = static_cast<unsigned char>(i);
  }
  void* base() { return bytes; }
  // Compares the half-open range [from, to) with the pattern of `SetUp`; an empty range answers
  // true. untouched(60, 120) checks exactly element 1. A write that happens to store a byte's old
  // value is not noticed.
  bool untouched(int32_t from, int32_t to) const {
    for (int32_t i = from; i < to; ++i)
      if (bytes[i] != static_cast<unsigned char>(i)) return false;
    return true;
  }

  // Part of the fixture object, so it does not come from the native heap and the records over it
  // may only view it. It has no defined contents until `SetUp` runs.
  alignas(8) unsigned char bytes[3 * record];
};

TEST_F(ChannelTable, PointerOfUnknownExtentHasTheRecordSizeAsElementSize) {
  auto p = pointer_from<NX_CLASS_POINTER<PD_CAD_CHANNEL>>(base());
  EXPECT_EQ(p->element_size(), 60);
  EXPECT_EQ(p->byte_count(), unknown);
  EXPECT_EQ(p->c_pointer(), base());
  EXPECT_EQ(p->element_type_id(), PD_CAD_CHANNEL::static_type().id());
}

TEST_F(ChannelTable, IThViewsTheElementAndEveryCallMakesANewRecord) {
  auto p = pointer_from<NX_CLASS_POINTER<PD_CAD_CHANNEL>>(base());
  Ref<PD_CAD_CHANNEL> first = p->i_th(2);
  Ref<PD_CAD_CHANNEL> second = p->i_th(2);
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first == second);
  // Element 2 starts at 2 * 60 = 120. Two separate record objects share this one address, so
  // object identity and address are checked apart.
  EXPECT_EQ(first->internal_c_pointer(), at(base(), 120));
  EXPECT_EQ(second->internal_c_pointer(), at(base(), 120));
  EXPECT_FALSE(first->is_allocated_memory());

  // A byte written through one view is read through the other.
  *at(first->internal_c_pointer(), 7) = 0xC3;
  EXPECT_EQ(*at(second->internal_c_pointer(), 7), 0xC3);
  // 120 + 7 = 127. The pattern had 127 (0x7F) here, so 0xC3 can only have come through the view.
  EXPECT_EQ(bytes[127], 0xC3);

  EXPECT_EQ(p->item()->internal_c_pointer(), base());
}

TEST_F(ChannelTable, ViewsNeverFreeTheMemoryTheyShow) {
  // Taken before anything is built, because the count covers the whole process: the tests compare
  // differences with it, not absolute numbers.
  const int32_t live = runtime::live_native_blocks();
  {
    auto p = pointer_from<NX_CLASS_POINTER<PD_CAD_CHANNEL>>(base());
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(p->i_th(i)->c_pointer(), at(base(), i * record));
  }
  // Freeing a view of this stack table would be caught by the sanitizer build.
  EXPECT_EQ(runtime::live_native_blocks(), live);
  EXPECT_TRUE(untouched(0, 3 * record));
}

TEST_F(ChannelTable, SetIThCopiesTheRecordsBytesIntoTheElement) {
  auto p = pointer_from<NX_CLASS_POINTER<PD_CAD_CHANNEL>>(base());
  auto r = runtime::make_ref<PD_CAD_CHANNEL>();
  // Gives the record a block of its own. Without this step `internal_c_pointer` is null and the
  // memset below would write to address zero.
  r->make();
  std::memset(r->internal_c_pointer(), 0x5A, record);

  p->set_i_th(r, 1);

  EXPECT_TRUE(untouched(0, record));
  // Of bytes 60 to 119 only byte 90 held 0x5A beforehand, so a copy that stops early is caught.
  // ASSERT ends the test at the first wrong byte instead of reporting up to sixty.
  for (int32_t i = record; i < 2 * record; ++i) ASSERT_EQ(bytes[i], 0x5A) << "byte " << i;
  EXPECT_TRUE(untouched(2 * record, 3 * record));
  // The element is a copy: changing the record afterwards leaves it alone.
  *at(r->internal_c_pointer(), 0) = 0x01;
  EXPECT_EQ(bytes[record], 0x5A);
}

TEST_F(ChannelTable, SetIThOfARecordWithoutBlockCopiesZeros) {
  auto p = pointer_from<NX_CLASS_POINTER<PD_CAD_CHANNEL>>(base());
  auto r = runtime::make_ref<PD_CAD_CHANNEL>();  // no creation routine: no block yet
  ASSERT_EQ(r->internal_c_pointer(), nullptr);

  p->set_i_th(r, 1);

  // Bytes 60 to 119 were all non-zero before the call, so each zero here was written by the copy
  // and is not left over from the pattern.
  for (int32_t i = record; i < 2 * record; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  EXPECT_TRUE(untouched(0, record));
  EXPECT_TRUE(untouched(2 * record, 3 * record));
  // The record got a zero-filled block of its own.
  EXPECT_NE(r->internal_c_pointer(), nullptr);
  EXPECT_TRUE(r->is_allocated_memory());
}

TEST_F(ChannelTable, PlusMovesByWholeRecords) {
  auto unbounded = pointer_from<NX_CLASS_POINTER<PD_CAD_CHANNEL>>(base());
  Ref<NX_CLASS_POINTER<PD_CAD_CHANNEL>> next = unbounded->plus(1);
  EXPECT_EQ(next->c_pointer(), at(base(), 60));
  // The unknown extent is rounded down to whole records, not reduced by the step: 2147483647 / 60
  // gives 35791394 whole records, and 35791394 * 60 = 2147483640 = 0x7FFFFFF8.
  EXPECT_EQ(next->byte_count(), 0x7FFFFFF8);  // the largest multiple of 60 below 0x7FFFFFFF
  EXPECT_EQ(next->element_size(), 60);
  EXPECT_EQ(next->item()->internal_c_pointer(), at(base(), 60));

  auto counted = pointer_from<NX_CLASS_POINTER<PD_CAD_CHANNEL>>(base(), 3);
  EXPECT_EQ(counted->byte_count(), 180);
  Ref<NX_CLASS_POINTER<PD_CAD_CHANNEL>> last = counted->plus(2);
  EXPECT_EQ(last->c_pointer(), at(base(), 120));
  // A known extent does shrink with the move: 180 - 2 * 60 = 60 bytes, which leaves one record to
  // count.
  EXPECT_EQ(last->byte_count(), 60);
  EXPECT_EQ(last->count(), 1);
}

TEST(RecordArray, MakeOwnsAZeroFilledBlockOfOneRecord) {
  const int32_t live = runtime::live_native_blocks();
  {
    auto a = runtime::make_ref<NX_CLASS_ARRAY<SD_SDL_AUDIOSPEC>>();
    a->make({1});
    EXPECT_EQ(runtime::live_native_blocks(), live + 1);
    EXPECT_TRUE(a->is_allocated_memory());
    EXPECT_EQ(a->total_count(), 1);
    // One dimension of one element: 1 * 24 bytes, the size of the audio spec record.
    EXPECT_EQ(a->byte_count(), 24);
    EXPECT_EQ(a->element_size(), 24);
    ASSERT_NE(a->c_pointer(), nullptr);
    for (int32_t i = 0; i < 24; ++i) EXPECT_EQ(*at(a->c_pointer(), i), 0) << "byte " << i;

    Ref<SD_SDL_AUDIOSPEC> spec = a->i_th(0);
    // The record shows the array's own block and does not own it, so the array stays the one that
    // frees it.
    EXPECT_EQ(spec->internal_c_pointer(), a->c_pointer());
    EXPECT_FALSE(spec->is_allocated_memory());

    // plus is the pointer's: it answers a record pointer, not an array.
    Ref<NX_CLASS_POINTER<SD_SDL_AUDIOSPEC>> moved = a->plus(1);
    EXPECT_EQ(moved->c_pointer(), at(a->c_pointer(), 24));
    // One record of 24 bytes less a step of 24 leaves nothing. The address is just past the block,
    // so it may be compared but not read.
    EXPECT_EQ(moved->byte_count(), 0);
    // Types are compared by the address of their TypeInfo, which tells the pointer class from the
    // array class even though both describe the same element.
    EXPECT_EQ(&moved->dynamic_type(), &NX_CLASS_POINTER<SD_SDL_AUDIOSPEC>::static_type());
  }
  // The array freed its block; the record view did not free it a second time.
  EXPECT_EQ(runtime::live_native_blocks(), live);
}

// ---------------------------------------------------------------------------------------
// The record-size cache. A record class of this test alone, so that its entry is known to be
// empty at first, and whose size answer counts how often it is asked.

class SIZE_PROBE_RECORD final : public NX_CLASS {
 public:
  // The function-local static registers the class at the first call and hands out the same object
  // afterwards. The parent's `static_type` is called while the definition is put together, so the
  // parent is reached before this class is registered.
  static const TypeInfo& static_type() {
    static const TypeInfo& t = runtime::TypeRegistry::define({.class_name = "SIZE_PROBE_RECORD",
                                                              .parents = {&NX_CLASS::static_type()},
                                                              .factory = &runtime::create_instance<SIZE_PROBE_RECORD>});
    return t;
  }
  const TypeInfo& dynamic_type() const override { return static_type(); }

  // Counts every call, whoever makes it. The test therefore reads sizes through the pointers and
  // the cache and does not call this itself, since that would upset the expected counts.
  int32_t size() const override {
    size_queries.fetch_add(1);
    return 28;
  }
  // Makes a new descriptor with no fields on each call. The 28 bytes are known from `size` alone
  // and cannot be derived from this structure.
  Ref<NX_STRUCTURE> structure() const override {
    auto s = runtime::make_ref<NX_STRUCTURE>();
    s->make_struct({});
    return s;
  }

  // One counter for all instances, never set back to zero. The exact counts below hold because no
  // other test in this file uses the class.
  static inline std::atomic<int32_t> size_queries{0};
};

TEST(RecordSizeCache, IsFilledByTheFirstObjectOfAClassAndAskedOnce) {
  const int32_t id = SIZE_PROBE_RECORD::static_type().id();
  // -1 marks a class whose size has not been stored yet. These two checks must come before the
  // first pointer is built, because building and using one fills the entry; reading the cache
  // leaves it empty and asks no record for its size.
  ASSERT_EQ(interop::element_sizes().get(id), -1);
  ASSERT_EQ(SIZE_PROBE_RECORD::size_queries.load(), 0);

  alignas(4) unsigned char table[3 * 28] = {};
  auto first = pointer_from<NX_CLASS_POINTER<SIZE_PROBE_RECORD>>(table);
  EXPECT_EQ(first->element_size(), 28);
  EXPECT_EQ(interop::element_sizes().get(id), 28);
  // One query serves both the element size and the cache entry read above.
  EXPECT_EQ(SIZE_PROBE_RECORD::size_queries.load(), 1);

  // Later objects of the family, and what they hand out, read the entry.
  auto second = pointer_from<NX_CLASS_POINTER<SIZE_PROBE_RECORD>>(table, 3);
  auto moved = second->plus(1);
  auto array = runtime::make_ref<NX_CLASS_ARRAY<SIZE_PROBE_RECORD>>();
  array->make({2});
  EXPECT_EQ(second->i_th(2)->internal_c_pointer(), at(table, 56));
  EXPECT_EQ(moved->element_size(), 28);
  // 2 * 28 = 56, worked out from the cached size.
  EXPECT_EQ(array->byte_count(), 56);
  // Still one: building a counted pointer, moving it, viewing an element and allocating an array
  // all went by without asking a record again.
  EXPECT_EQ(SIZE_PROBE_RECORD::size_queries.load(), 1);

  // Each record class has an entry of its own.
  pointer_from<NX_CLASS_POINTER<PD_CAD_CHANNEL>>(nullptr);
  // The pointer above has a null address, yet the entry is filled: the size comes from the record
  // class, not from the memory pointed to.
  EXPECT_EQ(interop::element_sizes().get(PD_CAD_CHANNEL::static_type().id()), 60);
  EXPECT_EQ(interop::element_sizes().get(id), 28);
}

// ---------------------------------------------------------------------------------------
// NX_POINTER_POINTER [INTEGER_8] over a native array of two C string addresses (a char **).

class StringTable : public ::testing::Test {
 protected:
  char first[4] = "one";
  char second[4] = "two";
  // Holds the addresses of the two arrays above, so what is read through a slot is the fixture's
  // own memory. Tests may overwrite slots, as each test gets a fresh fixture.
  char* slots[2] = {first, second};
};

TEST_F(StringTable, IThIsAnInteger8PointerOverTheAddressInTheSlot) {
  auto p = pointer_from<NX_POINTER_POINTER<int8_t>>(slots);
  // An element is an address, which takes 4 bytes on this target. The size of the INTEGER_8 behind
  // that address plays no part.
  EXPECT_EQ(p->element_size(), 4);
  EXPECT_EQ(p->byte_count(), unknown);
  EXPECT_EQ(p->element_type_id(), NX_INTEGER_8_POINTER::static_type().id());

  Ref<NX_POINTER> s = p->i_th(1);
  // `i_th` is typed as the general pointer, so the cast is what shows that the object made for the
  // slot is an INTEGER_8 pointer.
  auto text = runtime::ref_cast<NX_INTEGER_8_POINTER>(s);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->c_pointer(), static_cast<void*>(second));
  // A slot stores an address and no length, so the extent of the string behind it is unknown even
  // though the array has 4 bytes.
  EXPECT_EQ(text->byte_count(), unknown);
  EXPECT_EQ(text->i_th(1), 'w');
  EXPECT_EQ(interop::NX_UTILITIES::string_from_c_pointer(p->item()), "one");
}

TEST_F(StringTable, ANullSlotGivesAPointerObjectOverTheNullAddress) {
  slots[0] = nullptr;
  auto p = pointer_from<NX_POINTER_POINTER<int8_t>>(slots);
  Ref<NX_POINTER> s = p->i_th(0);
  // Two kinds of null are kept apart: the reference must be set, while `is_null` below speaks of
  // the address that the object holds.
  ASSERT_TRUE(s);
  EXPECT_TRUE(runtime::ref_cast<NX_INTEGER_8_POINTER>(s));
  EXPECT_TRUE(s->is_null());
}

TEST_F(StringTable, SetIThStoresThePointersAddress) {
  char other[2] = "x";
  auto p = pointer_from<NX_POINTER_POINTER<int8_t>>(slots);
  // The value comes first and the index second. The pointer object is a temporary, but the slot
  // keeps only the address of `other`, which outlives the checks.
  p->set_i_th(pointer_from<NX_INTEGER_8_POINTER>(other), 0);
  EXPECT_EQ(slots[0], other);
  EXPECT_EQ(slots[1], second);

  // Any pointer object will do; only its address is stored.
  p->set_item(pointer_from<NX_VOID_POINTER>(nullptr));
  EXPECT_EQ(slots[0], nullptr);
}

TEST_F(StringTable, PlusMovesBySlots) {
  auto p = pointer_from<NX_POINTER_POINTER<int8_t>>(slots);
  Ref<NX_POINTER_POINTER<int8_t>> next = p->plus(1);
  EXPECT_EQ(next->c_pointer(), static_cast<void*>(&slots[1]));
  // The unknown extent rounded down to whole 4-byte slots: 0x7FFFFFFF becomes 0x7FFFFFFC.
  EXPECT_EQ(next->byte_count(), 0x7FFFFFFC);
  EXPECT_EQ(next->element_type_id(), NX_INTEGER_8_POINTER::static_type().id());
  EXPECT_EQ(next->item()->c_pointer(), static_cast<void*>(second));

  auto counted = pointer_from<NX_POINTER_POINTER<int8_t>>(slots, 2);
  EXPECT_EQ(counted->byte_count(), 8);
  EXPECT_EQ(counted->plus(1)->byte_count(), 4);
}

TEST(PointerArray, MakeFromIterableOfANullPointerOwnsOneZeroSlot) {
  const int32_t live = runtime::live_native_blocks();
  {
    auto a = runtime::make_ref<NX_POINTER_ARRAY<PD_CAD_EFFECTINFO>>();
    // The one element is a pointer object over the null address, not a null reference, so it
    // counts as an element and takes a slot.
    a->make_from_iterable({pointer_from<NX_CLASS_POINTER<PD_CAD_EFFECTINFO>>(nullptr)});
    EXPECT_TRUE(a->is_allocated_memory());
    EXPECT_EQ(a->total_count(), 1);
    EXPECT_EQ(a->byte_count(), 4);
    ASSERT_NE(a->c_pointer(), nullptr);
    void* slot;
    // Copies the stored address out of the raw block as bytes, without treating the block as an
    // array of pointers.
    std::memcpy(&slot, a->c_pointer(), sizeof slot);
    EXPECT_EQ(slot, nullptr);

    Ref<NX_POINTER> head = a->i_th(0);
    auto record_pointer = runtime::ref_cast<NX_CLASS_POINTER<PD_CAD_EFFECTINFO>>(head);
    ASSERT_TRUE(record_pointer);
    EXPECT_TRUE(record_pointer->is_null());
    // The element size belongs to the record class, so it is known even where the address is null.
    EXPECT_EQ(record_pointer->element_size(), 16);
    EXPECT_EQ(record_pointer->byte_count(), unknown);

    // plus is the pointer's: it answers a pointer to pointers, not an array.
    EXPECT_EQ(&a->plus(1)->dynamic_type(), &NX_POINTER_POINTER<PD_CAD_EFFECTINFO>::static_type());
  }
  EXPECT_EQ(runtime::live_native_blocks(), live);
}

TEST(PointerArray, MakeFromIterableStoresEachAddressInOrder) {
  alignas(4) unsigned char nodes[2 * 16] = {};
  auto a = runtime::make_ref<NX_POINTER_ARRAY<PD_CAD_EFFECTINFO>>();
  // Second node, null, first node: the order differs from the order of the addresses and has a
  // null in the middle, so sorting the elements or stopping at a null would show.
  a->make_from_iterable({pointer_from<NX_CLASS_POINTER<PD_CAD_EFFECTINFO>>(at(nodes, 16)),
                         pointer_from<NX_CLASS_POINTER<PD_CAD_EFFECTINFO>>(nullptr),
                         pointer_from<NX_CLASS_POINTER<PD_CAD_EFFECTINFO>>(nodes)});
  EXPECT_EQ(a->total_count(), 3);
  void* stored[3];
  std::memcpy(stored, a->c_pointer(), sizeof stored);
  EXPECT_EQ(stored[0], at(nodes, 16));
  EXPECT_EQ(stored[1], nullptr);
  EXPECT_EQ(stored[2], static_cast<void*>(nodes));
  EXPECT_EQ(address_of(a->i_th(0)), at(nodes, 16));
  EXPECT_EQ(address_of(a->i_th(2)), static_cast<void*>(nodes));
}

// ---------------------------------------------------------------------------------------
// NX_ARRAY_ARRAY [INTEGER_32]: a 2 x 3 table of 32-bit integers.

TEST(MultiDimensionArray, MakeOwnsEveryElementAndCountsTheFirstDimension) {
  const int32_t live = runtime::live_native_blocks();
  {
    auto a = runtime::make_ref<NX_ARRAY_ARRAY<int32_t>>();
    a->make({2, 3});
    EXPECT_EQ(runtime::live_native_blocks(), live + 1);
    EXPECT_EQ(a->total_count(), 6);
    // The byte count covers the first dimension only, 2 * 4 = 8, although the block holds 6 * 4 =
    // 24 bytes. Code that copies or clears the whole table must use `total_count` times the
    // element size.
    EXPECT_EQ(a->byte_count(), 8);
    EXPECT_EQ(a->count(), 2);
    EXPECT_EQ(a->element_size(), 4);
    EXPECT_TRUE(a->is_allocated_memory());
    // The dimensions after the first, which give the shape of one row.
    EXPECT_EQ(a->subarray_dimensions(), std::vector<int32_t>{3});
    EXPECT_EQ(a->element_type_id(), NX_INTEGER_32_ARRAY::static_type().id());
    ASSERT_NE(a->c_pointer(), nullptr);
    for (int32_t i = 0; i < 24; ++i) EXPECT_EQ(*at(a->c_pointer(), i), 0) << "byte " << i;
  }
  EXPECT_EQ(runtime::live_native_blocks(), live);
}

TEST(MultiDimensionArray, IThIsTheSubArrayViewMadeOnceAndKept) {
  auto a = runtime::make_ref<NX_ARRAY_ARRAY<int32_t>>();
  a->make({2, 3});
  Ref<NX_POINTER> sub = a->i_th(1);
  auto row = runtime::ref_cast<NX_INTEGER_32_ARRAY>(sub);
  ASSERT_TRUE(row);
  // Row 1 starts after one row of three 4-byte integers: 1 * 3 * 4 = 12.
  EXPECT_EQ(row->c_pointer(), at(a->c_pointer(), 12));
  EXPECT_EQ(row->total_count(), 3);
  EXPECT_EQ(row->byte_count(), 12);
  EXPECT_FALSE(row->is_allocated_memory());
  // The same object comes back, unlike the record pointer, whose `i_th` makes a new record on each
  // call.
  EXPECT_TRUE(a->i_th(1) == sub);
  EXPECT_EQ(address_of(a->item()), a->c_pointer());

  // The row writes into the table's block.
  row->set_i_th(-7, 2);
  int32_t last;
  // Row 1, column 2 is element 1 * 3 + 2 = 5, at byte 5 * 4 = 20, the last of the table.
  std::memcpy(&last, at(a->c_pointer(), 20), sizeof last);
  EXPECT_EQ(last, -7);
}

TEST(MultiDimensionArray, CopyAndMakeFromIterableTakeShapeAndContents) {
  auto source = runtime::make_ref<NX_ARRAY_ARRAY<int32_t>>();
  source->make({2, 3});
  // Numbers the elements through the block, giving the rows 0, 1, 2 and 3, 4, 5, so that exchanged
  // rows can be told apart.
  for (int32_t i = 0; i < 6; ++i) std::memcpy(at(source->c_pointer(), 4 * i), &i, 4);

  auto copy = runtime::make_ref<NX_ARRAY_ARRAY<int32_t>>();
  // Starts with another shape and a block too small for the source, so `copy` has to replace both.
  copy->make({1, 1});
  copy->copy(*source);
  EXPECT_NE(copy->c_pointer(), source->c_pointer());
  EXPECT_EQ(copy->total_count(), 6);
  EXPECT_EQ(copy->count(), 2);
  EXPECT_EQ(std::memcmp(copy->c_pointer(), source->c_pointer(), 24), 0);

  auto rows = runtime::make_ref<NX_ARRAY_ARRAY<int32_t>>();
  // The rows go in exchanged, giving 3, 4, 5, 0, 1, 2. The shape comes from the input: two rows of
  // three elements each.
  rows->make_from_iterable({source->i_th(1), source->i_th(0)});
  EXPECT_EQ(rows->total_count(), 6);
  EXPECT_EQ(rows->count(), 2);
  EXPECT_EQ(std::memcmp(rows->c_pointer(), at(source->c_pointer(), 12), 12), 0);
  EXPECT_EQ(std::memcmp(at(rows->c_pointer(), 12), source->c_pointer(), 12), 0);
}

// ---------------------------------------------------------------------------------------
// Refusals and null arguments.

TEST(RecordPointerFamily, ArraysRefuseWhatTheyCannotDo) {
  // The cases below hold these messages by reference, so both strings must live as long as the
  // table of cases.
  const std::string multi = "Not possible for multi-dimension arrays.";
  const std::string arrays = "Not possible for arrays.";
  alignas(4) unsigned char block[64] = {};
  // A pointer over real memory, so that a refusal cannot be put down to a null argument.
  auto other = pointer_from<NX_VOID_POINTER>(block);
  auto table = runtime::make_ref<NX_ARRAY_ARRAY<int32_t>>();
  table->make({2, 3});
  // The record and pointer arrays are left without `make`, since the calls expected to be refused
  // need no block. Only the table gets one, to check at the end that it survives.
  auto records = runtime::make_ref<NX_CLASS_ARRAY<SD_SDL_AUDIOSPEC>>();
  auto pointers = runtime::make_ref<NX_POINTER_ARRAY<PD_CAD_EFFECTINFO>>();

  const struct {
    const char* operation;
    std::function<void()> call;
    const std::string& message;
  } cases[] = {
      {"NX_ARRAY_ARRAY.set_i_th", [&] { table->set_i_th(other, 0); }, multi},
      {"NX_ARRAY_ARRAY.set_item", [&] { table->set_item(other); }, multi},
      {"NX_ARRAY_ARRAY.make_from_pointer", [&] { table->make_from_pointer(block); }, multi},
      {"NX_ARRAY_ARRAY.make_from_pointer_and_count", [&] { table->make_from_pointer_and_count(block, 2); }, arrays},
      {"NX_ARRAY_ARRAY.make_from_other", [&] { table->make_from_other(other); }, arrays},
      {"NX_CLASS_ARRAY.make_from_other", [&] { records->make_from_other(other); }, arrays},
      {"NX_CLASS_ARRAY.make_from_pointer_and_count", [&] { records->make_from_pointer_and_count(block, 1); }, arrays},
      {"NX_POINTER_ARRAY.make_from_other", [&] { pointers->make_from_other(other); }, arrays},
      {"NX_POINTER_ARRAY.make_from_pointer_and_count", [&] { pointers->make_from_pointer_and_count(block, 1); },
       arrays},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    expect_refused(c.call, c.message);
  }
  // The refused table keeps its block and shape.
  EXPECT_TRUE(table->is_allocated_memory());
  // 2 * 3 elements, the shape given before the refused calls.
  EXPECT_EQ(table->total_count(), 6);
}

TEST(RecordPointerFamily, SetIThOfANullValueRaisesBeforeWriting) {
  alignas(4) unsigned char block[64];
  // A fill value that none of the refused writes should disturb; the loop at the end looks for it
  // in the whole block.
  std::memset(block, 0xEE, sizeof block);
  auto records = pointer_from<NX_CLASS_POINTER<PD_CAD_CHANNEL>>(block);
  auto pointers = pointer_from<NX_POINTER_POINTER<int8_t>>(block);
  auto record_array = runtime::make_ref<NX_CLASS_ARRAY<PD_CAD_EFFECTINFO>>();
  // Four records of 16 bytes view exactly the 64 bytes of the block, so a write to element 1 would
  // land inside the checked area. The pointer array below covers the same block as 16 slots of 4
  // bytes.
  record_array->make_from_pointer_and_dimensions(block, {4});
  auto pointer_array = runtime::make_ref<NX_POINTER_ARRAY<PD_CAD_EFFECTINFO>>();
  pointer_array->make_from_pointer_and_dimensions(block, {16});

  // Here the reference itself is null. That differs from a pointer object over the null address,
  // which the pointer tables accept and store.
  const struct {
    const char* operation;
    std::function<void()> call;
  } cases[] = {
      {"NX_CLASS_POINTER.set_i_th", [&] { records->set_i_th(nullptr, 0); }},
      {"NX_CLASS_POINTER.set_item", [&] { records->set_item(nullptr); }},
      {"NX_CLASS_ARRAY.set_i_th", [&] { record_array->set_i_th(nullptr, 1); }},
      {"NX_POINTER_POINTER.set_i_th", [&] { pointers->set_i_th(nullptr, 0); }},
      {"NX_POINTER_ARRAY.set_i_th", [&] { pointer_array->set_i_th(nullptr, 3); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    EXPECT_THROW(c.call(), NullReferenceException);
  }
  // Checked once after all the calls, as every one of them targets this block.
  for (unsigned char b : block) ASSERT_EQ(b, 0xEE);
}

// ---------------------------------------------------------------------------------------
// The wrapper class of composite element types.

TEST(RecordWrappers, EffectiveTypeIdNamesTheWrapperOfEachCompositeElement) {
  // The wrapper depends on the element and on the flag. A record gives a class pointer or class
  // array, a record pointer gives a pointer to pointers or a pointer array, and a record array
  // gives an array pointer or an array of arrays. The name keeps the innermost record: a pointer
  // to NX_CLASS_POINTER [X] is NX_POINTER_POINTER [X].
  const struct {
    const TypeInfo& element;
    bool for_pointer;
    const TypeInfo& wrapper;
    const char* name;
  } cases[] = {
      {PD_CAD_MUSIC::static_type(), true, NX_CLASS_POINTER<PD_CAD_MUSIC>::static_type(),
       "NX_CLASS_POINTER [PD_CAD_MUSIC]"},
      {SD_SDL_AUDIOSPEC::static_type(), false, NX_CLASS_ARRAY<SD_SDL_AUDIOSPEC>::static_type(),
       "NX_CLASS_ARRAY [SD_SDL_AUDIOSPEC]"},
      {NX_CLASS_POINTER<PD_CAD_EFFECTINFO>::static_type(), true, NX_POINTER_POINTER<PD_CAD_EFFECTINFO>::static_type(),
       "NX_POINTER_POINTER [PD_CAD_EFFECTINFO]"},
      {NX_CLASS_POINTER<PD_CAD_EFFECTINFO>::static_type(), false, NX_POINTER_ARRAY<PD_CAD_EFFECTINFO>::static_type(),
       "NX_POINTER_ARRAY [PD_CAD_EFFECTINFO]"},
      {NX_CLASS_ARRAY<SD_SDL_AUDIOSPEC>::static_type(), true,
       interop::NX_ARRAY_POINTER<SD_SDL_AUDIOSPEC>::static_type(), "NX_ARRAY_POINTER [SD_SDL_AUDIOSPEC]"},
      {NX_CLASS_ARRAY<SD_SDL_AUDIOSPEC>::static_type(), false, NX_ARRAY_ARRAY<SD_SDL_AUDIOSPEC>::static_type(),
       "NX_ARRAY_ARRAY [SD_SDL_AUDIOSPEC]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.for_pointer ? " (pointer)" : " (array)"));
    const int32_t id = interop::NX_UTILITIES::effective_type_id(c.for_pointer, c.element);
    EXPECT_EQ(id, c.wrapper.id());
    EXPECT_EQ(c.wrapper.name(), c.name);
    // The id found by name must be the one worked out from the element. The table above has
    // already called `static_type` on each wrapper by the time the loop runs.
    EXPECT_EQ(runtime::TypeRegistry::lookup(c.name), id);
  }
}

TEST(RecordWrappers, PointerToRecordPointersHandsOutRecordPointers) {
  // Only the address of `node` matters here: the test compares addresses and sizes and views no
  // record over it.
  alignas(4) unsigned char node[16] = {};
  void* slots[2] = {node, nullptr};
  auto heads = pointer_from<NX_POINTER_POINTER<PD_EFF_POSITIONARGS>>(slots);
  EXPECT_EQ(heads->element_type_id(), NX_CLASS_POINTER<PD_EFF_POSITIONARGS>::static_type().id());
  auto first = runtime::ref_cast<NX_CLASS_POINTER<PD_EFF_POSITIONARGS>>(heads->i_th(0));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->c_pointer(), static_cast<void*>(node));
  EXPECT_EQ(first->element_size(), 48);
  EXPECT_TRUE(heads->i_th(1)->is_null());
}

// Assigning a record element to itself is a copy over the same bytes, which stay as they are.
TEST(ClassPointerSelfAssignment, AnElementAssignedToItselfKeepsItsBytes) {
  unsigned char table[120];
  for (int i = 0; i < 120; ++i) table[i] = static_cast<unsigned char>(i);
  auto p = pointer_from<NX_CLASS_POINTER<PD_CAD_CHANNEL>>(table);
  // The source record is a view of element 1, so source and target are the same 60 bytes, from 60
  // to 119. The call evaluates the view first and then copies onto it.
  p->set_i_th(p->i_th(1), 1);
  for (int i = 0; i < 120; ++i) EXPECT_EQ(table[i], i);
}

// The count of a multi-dimensional array is its first dimension.
TEST(ArrayArrayCount, CountIsTheFirstDimension) {
  auto a = runtime::make_ref<NX_ARRAY_ARRAY<int32_t>>();
  a->make({4, 2});
  EXPECT_EQ(a->count(), 4);
  EXPECT_EQ(a->total_count(), 8);
  // Has a row view made, so that the copy onto itself runs on a table that has already handed out
  // one of its kept rows.
  a->i_th(3)->c_pointer();
  a->copy(*a);  // onto itself: keeps the shape and frees nothing twice
  EXPECT_EQ(a->count(), 4);
  EXPECT_EQ(a->total_count(), 8);
}

}  // namespace
}  // namespace cadenza::bindings
