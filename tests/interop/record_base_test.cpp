// The record base and structure descriptors: block ownership of records (owned, viewed,
// none yet), the descriptor's kind and field table, and the field transfer between native
// memory and the attributes of a record class that does describe its fields.

#include "interop/nx_class.h"
#include "tests/support/checks.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "interop/basic_pointers.h"
#include "interop/nx_structure.h"
#include "interop/nx_va_list.h"
#include "interop/real_96.h"
#include "runtime/exceptions.h"
#include "runtime/native_heap.h"
#include "runtime/type_info.h"
#include "runtime/value.h"

namespace cadenza::interop {
namespace {

using runtime::Kind;
using runtime::live_native_blocks;
using runtime::make_ref;
using runtime::ref_cast;
using runtime::UnmatchedBranchException;
using runtime::Value;

using test_support::expect_block_size;

// A single nonzero byte settles the answer; a size of 0 gives true, so callers pass the size they
// mean to prove.
bool all_zero(const void* block, std::size_t size) {
  const auto* b = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < size; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

// The defaults let a test name just what matters to it. The index starts at 1 because attribute
// indexes are one-based, and obj_type stays -1 for fields that name no class.
struct FieldSpec {
  std::string name = {};
  int32_t code = 0;
  int32_t index = 1;
  int32_t offset = 0;
  int32_t obj_type = -1;
  bool bitfield = false;
  std::vector<int32_t> dimensions = {};
};

// Each call makes a new descriptor, so two fields with the same name remain distinct objects and
// tests can tell them apart by identity.
Ref<NX_STRUCTURE_FIELD> field(const FieldSpec& s) {
  auto f = make_ref<NX_STRUCTURE_FIELD>();
  f->name = s.name;
  f->nx_type = s.code;
  f->internal_index = s.index;
  f->c_offset = s.offset;
  f->obj_type = s.obj_type;
  f->is_bitfield = s.bitfield;
  f->dimensions = s.dimensions;
  return f;
}

// A record class that describes its fields: the fields and the size are given per object,
// and the attributes 1 to 8 mirror them. It counts the descriptors it makes.
class FIELD_TEST_RECORD : public NX_CLASS {
 public:
  // The highest valid attribute index. The storage below and the bound in attribute() both follow
  // from it.
  static constexpr int32_t slot_count = 8;

  static const TypeInfo& static_type() {
    // The local static makes the registration happen once, at the first call. The factory entry is
    // what allows an instance to be created from the type alone, as the block tests do.
    static const TypeInfo& t = runtime::TypeRegistry::define({.class_name = "FIELD_TEST_RECORD",
                                                              .parents = {&NX_CLASS::static_type()},
                                                              .factory = &runtime::create_instance<FIELD_TEST_RECORD>});
    return t;
  }
  const TypeInfo& dynamic_type() const override { return static_type(); }

  // Set these before the first make_from_pointer or c_pointer, because those calls transfer the
  // fields described here.
  std::vector<Ref<NX_STRUCTURE_FIELD>> fields;
  // The size of the block the record allocates for itself. It is not computed from the fields, and
  // the block tests count on 37 when they check the last byte at index 36.
  int32_t c_size = 37;
  // Mutable because structure() is const and still has to count. A test compares the count before
  // and after a call to prove that no descriptor was built in between.
  mutable int32_t descriptors_made = 0;

  // Builds a new descriptor from the current fields at each call. The alignment is given
  // separately, since make_struct alone leaves it at 0 for an empty structure.
  Ref<NX_STRUCTURE> structure() const override {
    ++descriptors_made;
    auto s = make_ref<NX_STRUCTURE>();
    s->make_struct(fields);
    s->set_alignment(4);
    return s;
  }
  int32_t size() const override { return c_size; }

  // One-based and unchecked: slot(3) is slots_[2], while slot(0) or slot(9) would fall outside the
  // array. Tests use it to set and inspect attributes directly.
  Value& slot(int32_t index) { return slots_[index - 1]; }

 protected:
  // The checked counterpart of slot(): index 1 gives slots_[0], index 8 gives slots_[7], and 0 or
  // 9 gives null. The pointer leads to the record's own storage, so a value stored through it is
  // what slot() returns afterwards.
  Value* attribute(int32_t index) override { return index >= 1 && index <= slot_count ? &slots_[index - 1] : nullptr; }

 private:
  Value slots_[slot_count];
};

// The record class of a nested member: a NATURAL_16 at 0 (attribute 1) and an INTEGER_32
// at 4 (attribute 2), 8 bytes.
class FIELD_TEST_INNER : public FIELD_TEST_RECORD {
 public:
  static const TypeInfo& static_type() {
    static const TypeInfo& t = runtime::TypeRegistry::define({.class_name = "FIELD_TEST_INNER",
                                                              .parents = {&NX_CLASS::static_type()},
                                                              .factory = &runtime::create_instance<FIELD_TEST_INNER>});
    return t;
  }
  // Without this override an inner record would report the type of FIELD_TEST_RECORD, and the
  // nested tests compare this id with the field's obj_type.
  const TypeInfo& dynamic_type() const override { return static_type(); }

  // The layout is set in the constructor because the transfer itself creates inner records from
  // their type id, with no chance for a test to fill in the fields. Bytes 2 and 3 belong to no
  // field, and the size is 4 + 4 = 8.
  FIELD_TEST_INNER() {
    c_size = 8;
    fields = {field({.name = "level", .code = field_natural_16, .index = 1, .offset = 0}),
              field({.name = "count", .code = field_integer_32, .index = 2, .offset = 4})};
  }
};

// The record starts without a block. A caller that lets it allocate has to pass a size that covers
// the fields: the five in EnsureAllocatedWritesEveryField end at 16 + 8, hence 24 there.
Ref<FIELD_TEST_RECORD> record_with(std::vector<Ref<NX_STRUCTURE_FIELD>> fields, int32_t size = 37) {
  auto r = make_ref<FIELD_TEST_RECORD>();
  r->fields = std::move(fields);
  r->c_size = size;
  return r;
}

// The message of the runtime exception that `f` raises.
std::string refusal_of(const std::function<void()>& f) {
  // Just runtime exceptions are turned into text; anything else passes through and fails the test.
  // If nothing is raised, the fixed text below makes the comparison fail with a readable message.
  try {
    f();
  } catch (const runtime::Exception& e) {
    return e.message();
  }
  return "(nothing raised)";
}

// ---------------------------------------------------------------------------------------
// Descriptors

TEST(StructureDescriptor, EmptyStructAndUnion) {
  auto s = make_ref<NX_STRUCTURE>();
  s->make_struct({});
  EXPECT_TRUE(s->is_struct());
  EXPECT_FALSE(s->is_union());
  EXPECT_TRUE(s->fields().empty());
  EXPECT_TRUE(s->field_table().empty());
  EXPECT_FALSE(s->has_bitfields());
  EXPECT_EQ(s->size(), 0);
  EXPECT_EQ(s->alignment(), 0);
  // Alignment is kept apart from size: setting it to 8 does not round or otherwise change the size
  // of 0.
  s->set_alignment(8);
  EXPECT_EQ(s->alignment(), 8);
  EXPECT_EQ(s->size(), 0);

  auto u = make_ref<NX_STRUCTURE>();
  u->make_union({});
  EXPECT_TRUE(u->is_union());
  EXPECT_FALSE(u->is_struct());
  EXPECT_TRUE(u->field_table().empty());
  EXPECT_FALSE(u->has_bitfields());
  EXPECT_EQ(u->size(), 0);
  EXPECT_EQ(u->alignment(), 0);
}

// The list keeps all three fields in the order given, while the table is keyed by name and ends
// with two entries. The "volume" at offset 8 displaces the one at offset 0 in the table, yet both
// stay in the list.
TEST(StructureDescriptor, FieldsInOrderAndTableKeepsTheLaterOfTwoNames) {
  auto first = field({.name = "volume", .code = field_integer_32, .offset = 0});
  auto other = field({.name = "tag", .code = field_integer_32, .offset = 4});
  auto later = field({.name = "volume", .code = field_natural_8, .offset = 8});
  auto s = make_ref<NX_STRUCTURE>();
  s->make_struct({first, other, later});

  ASSERT_EQ(s->fields().size(), 3u);
  EXPECT_TRUE(s->fields()[0] == first);
  EXPECT_TRUE(s->fields()[1] == other);
  EXPECT_TRUE(s->fields()[2] == later);
  EXPECT_EQ(s->field_table().size(), 2u);
  EXPECT_TRUE(s->field_table().at("volume") == later);
  EXPECT_TRUE(s->field_table().at("tag") == other);
  EXPECT_FALSE(s->has_bitfields());
}

// The only bitfield stands in the middle, so looking at just the first or the last field would
// miss it.
TEST(StructureDescriptor, HasBitfieldsWhenAnyFieldIsOne) {
  auto s = make_ref<NX_STRUCTURE>();
  s->make_union({field({.name = "a", .code = field_integer_32}),
                 field({.name = "b", .code = field_natural_8, .bitfield = true}),
                 field({.name = "c", .code = field_integer_16})});
  EXPECT_TRUE(s->has_bitfields());
  EXPECT_TRUE(s->is_union());
  EXPECT_EQ(s->field_table().size(), 3u);
}

// ---------------------------------------------------------------------------------------
// Blocks: without a block, owned, viewed

class RecordBlocks : public testing::Test {
 protected:
  // Taken while the fixture is built, before the test body runs. Tests check differences from this
  // baseline, so blocks that are alive elsewhere in the process do not disturb them.
  int32_t live_before_ = live_native_blocks();
  // Memory that no record owns. It belongs to the fixture and is not a heap block, so a record
  // that tried to free it would corrupt the heap. Its 40 bytes cover the default record size of
  // 37.
  alignas(8) unsigned char foreign_[40] = {};
};

TEST_F(RecordBlocks, CPointerGivesARecordWithoutBlockItsZeroedOwnedBlockOnce) {
  {
    // Created by type, without a creation routine: no block yet.
    Ref<FIELD_TEST_RECORD> r = ref_cast<FIELD_TEST_RECORD>(FIELD_TEST_RECORD::static_type().create());
    ASSERT_TRUE(r);
    // internal_c_pointer reports the address as it stands and allocates nothing, so it has to be
    // checked before c_pointer, which creates the block.
    EXPECT_EQ(r->internal_c_pointer(), nullptr);
    EXPECT_FALSE(r->is_allocated_memory());

    void* p = r->c_pointer();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(r->is_allocated_memory());
    EXPECT_EQ(r->internal_c_pointer(), p);
    EXPECT_EQ(live_native_blocks(), live_before_ + 1);
    expect_block_size(p, 37);
    EXPECT_TRUE(all_zero(p, 37));

    // A record with a block answers at once: no allocation, no descriptor.
    const int32_t descriptors = r->descriptors_made;
    // A nonzero pattern over the whole block: if the next c_pointer call cleared or replaced the
    // block, the last byte, at index 36, would no longer read 0x5C.
    std::memset(p, 0x5C, 37);
    EXPECT_EQ(r->c_pointer(), p);
    EXPECT_EQ(r->descriptors_made, descriptors);
    EXPECT_EQ(live_native_blocks(), live_before_ + 1);
    EXPECT_EQ(static_cast<unsigned char*>(p)[36], 0x5C);
  }
  EXPECT_EQ(live_native_blocks(), live_before_);  // freed once (a second free shows under ASan)
}

TEST_F(RecordBlocks, RecordMadeFromNullAllocatesAtFirstCPointer) {
  {
    auto r = record_with({}, 5);
    // Null means "no block yet" and not a view of address zero. The record therefore stays able to
    // allocate, unlike one that views a foreign address.
    r->make_from_pointer(nullptr);
    EXPECT_EQ(r->internal_c_pointer(), nullptr);
    EXPECT_FALSE(r->is_allocated_memory());
    EXPECT_EQ(live_native_blocks(), live_before_);

    void* p = r->c_pointer();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(r->is_allocated_memory());
    expect_block_size(p, 5);
    EXPECT_TRUE(all_zero(p, 5));
    EXPECT_EQ(live_native_blocks(), live_before_ + 1);
  }
  // The inner scope has ended, so the last reference is gone and the block must have been released
  // with the record.
  EXPECT_EQ(live_native_blocks(), live_before_);
}

TEST_F(RecordBlocks, ViewOfAnAddressIsNeverFreed) {
  std::memset(foreign_, 0x33, sizeof foreign_);
  {
    auto r = record_with({});
    r->make_from_pointer(foreign_);
    EXPECT_EQ(r->c_pointer(), foreign_);
    EXPECT_EQ(r->internal_c_pointer(), foreign_);
    EXPECT_FALSE(r->is_allocated_memory());
    EXPECT_EQ(live_native_blocks(), live_before_);
  }
  // The count must neither rise nor fall: a fall would mean that the record had released something
  // it did not own.
  EXPECT_EQ(live_native_blocks(), live_before_);
  EXPECT_EQ(foreign_[0], 0x33);
}

TEST_F(RecordBlocks, ViewReplacingAnOwnedBlockFreesItAndViewingItsOwnBlockKeepsIt) {
  auto r = record_with({});
  // The live count for this record goes from the baseline to +1 here, stays at +1 when it views
  // its own block, and returns to the baseline when it views foreign memory.
  void* own = r->c_pointer();
  EXPECT_EQ(live_native_blocks(), live_before_ + 1);

  // Releasing the old block before taking the new address would leave the record with a dangling
  // pointer here, since both are the same. Ownership has to survive the call as well, or the block
  // would leak.
  r->make_from_pointer(own);  // its own block: still the owner
  EXPECT_TRUE(r->is_allocated_memory());
  EXPECT_EQ(r->c_pointer(), own);
  EXPECT_EQ(live_native_blocks(), live_before_ + 1);

  r->make_from_pointer(foreign_);  // the owned block goes, the view is not owned
  EXPECT_FALSE(r->is_allocated_memory());
  EXPECT_EQ(r->c_pointer(), foreign_);
  EXPECT_EQ(live_native_blocks(), live_before_);

  // The record now holds just a view. Dropping it must not release the earlier block a second
  // time, which would take the count below the baseline.
  r = nullptr;
  EXPECT_EQ(live_native_blocks(), live_before_);
}

// ---------------------------------------------------------------------------------------
// Field transfer

// A native structure of 64 bytes, filled with 0xAA so that a transfer that touches bytes
// outside its field shows.
class FieldTransfer : public testing::Test {
 protected:
  static constexpr unsigned char fill = 0xAA;
  // The fixture is rebuilt for each test, so each starts from the fill. Tests that read first and
  // then write must fill again in between, or the bytes they read would pass for written ones.
  FieldTransfer() { std::memset(native_, fill, sizeof native_); }

  // No bounds check: offset plus field width must stay within 64. Odd offsets are allowed, which
  // is why the tests move values with memcpy and not through typed pointers.
  unsigned char* at(int32_t offset) { return native_ + offset; }
  // The native bytes equal `expected` at `offset` and the fill everywhere else.
  void expect_native(int32_t offset, const std::vector<unsigned char>& expected) {
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof native_); ++i) {
      // With offset 5 and two expected bytes, positions 5 and 6 are inside and compare with
      // expected[0] and expected[1]; position 7 already compares with the fill. The index into
      // expected is computed just for inside positions, so it never runs out of range.
      const bool inside = i >= offset && i < offset + static_cast<int32_t>(expected.size());
      EXPECT_EQ(native_[i], inside ? expected[static_cast<std::size_t>(i - offset)] : fill) << "byte " << i;
    }
  }
  // With an empty list no position counts as inside, so all 64 bytes are compared with the fill.
  void expect_native_untouched() { expect_native(0, {}); }

  int32_t live_before_ = live_native_blocks();
  alignas(8) unsigned char native_[64];
};

// The value of a basic attribute, exact for every kind of the field codes 1 to 11.
long double number_of(const Value& v) {
  // Chosen by the kind the value carries, not by the field's code, so a wrong kind shows up in the
  // test's own check. The 64-bit significand of long double holds both the smallest INTEGER_64 and
  // 2^64 - 1 exactly; a double would round the latter up to 2^64.
  switch (v.kind) {
    case Kind::BOOLEAN: return v.as<bool>() ? 1 : 0;
    case Kind::INTEGER_8: return v.as<int8_t>();
    case Kind::INTEGER_16: return v.as<int16_t>();
    case Kind::INTEGER_32: return v.as<int32_t>();
    case Kind::INTEGER_64: return static_cast<long double>(v.as<int64_t>());
    case Kind::NATURAL_8: return v.as<uint8_t>();
    case Kind::NATURAL_16: return v.as<uint16_t>();
    case Kind::NATURAL_32: return v.as<uint32_t>();
    case Kind::NATURAL_64: return static_cast<long double>(v.as<uint64_t>());
    case Kind::REAL_32: return v.as<float>();
    case Kind::REAL_64: return v.as<double>();
    // ADD_FAILURE records the failure without leaving the function, so a value must still be
    // returned. No row of the table below expects -1.
    default: ADD_FAILURE() << "not a basic kind of a field"; return -1;
  }
}

// Native and written bytes are kept apart because a round trip need not be byte for byte: a true
// BOOLEAN comes in as 0x02 and goes out as 0x01. In the other rows the two are equal.
struct BasicCase {
  const char* name;
  int32_t code;
  std::vector<unsigned char> native;   // the field's bytes
  Kind kind;                           // of the attribute after a read
  long double value;                   // of the attribute after a read
  std::vector<unsigned char> written;  // the field's bytes after writing that attribute back
};

// Bytes are in little-endian order, and the integer rows have their top bit set so that a wrong
// extension shows. The bytes 00 80 are 0x8000, which is -32768 as INTEGER_16 and 32768 as
// NATURAL_16; FE FF FF FF is -2 or 4294967294. The reals are 0x3FC00000 for 1.5 and
// 0xC002000000000000 for -2.25.
const BasicCase basic_cases[] = {
    {"boolean_true", field_boolean, {0x02}, Kind::BOOLEAN, 1, {0x01}},
    {"boolean_false", field_boolean, {0x00}, Kind::BOOLEAN, 0, {0x00}},
    {"integer_8", field_integer_8, {0x80}, Kind::INTEGER_8, -128, {0x80}},
    {"integer_16", field_integer_16, {0x00, 0x80}, Kind::INTEGER_16, -32768, {0x00, 0x80}},
    {"integer_32", field_integer_32, {0xFE, 0xFF, 0xFF, 0xFF}, Kind::INTEGER_32, -2, {0xFE, 0xFF, 0xFF, 0xFF}},
    {"integer_64",
     field_integer_64,
     {0, 0, 0, 0, 0, 0, 0, 0x80},
     Kind::INTEGER_64,
     static_cast<long double>(std::numeric_limits<int64_t>::min()),
     {0, 0, 0, 0, 0, 0, 0, 0x80}},
    {"natural_8", field_natural_8, {0x80}, Kind::NATURAL_8, 128, {0x80}},
    {"natural_16", field_natural_16, {0x00, 0x80}, Kind::NATURAL_16, 32768, {0x00, 0x80}},
    {"natural_32",
     field_natural_32,
     {0xFE, 0xFF, 0xFF, 0xFF},
     Kind::NATURAL_32,
     4294967294.0L,
     {0xFE, 0xFF, 0xFF, 0xFF}},
    {"natural_64",
     field_natural_64,
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     Kind::NATURAL_64,
     static_cast<long double>(std::numeric_limits<uint64_t>::max()),
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"real_32", field_real_32, {0x00, 0x00, 0xC0, 0x3F}, Kind::REAL_32, 1.5L, {0x00, 0x00, 0xC0, 0x3F}},
    {"real_64", field_real_64, {0, 0, 0, 0, 0, 0, 0x02, 0xC0}, Kind::REAL_64, -2.25L, {0, 0, 0, 0, 0, 0, 0x02, 0xC0}},
};

// GoogleTest finds this function through the namespace of BasicCase and then prints a case by its
// name instead of dumping its bytes.
void PrintTo(const BasicCase& c, std::ostream* os) { *os << c.name; }

class BasicField : public FieldTransfer, public testing::WithParamInterface<BasicCase> {};

// A field at an odd offset is read through make_from_pointer into its attribute (signed
// codes sign-extend, unsigned ones zero-extend), then written back into a fresh structure
// in exactly its own width.
TEST_P(BasicField, ReadsItsWidthAndWritesItBack) {
  const BasicCase& c = GetParam();
  // Index 3 proves that the field's own index selects the attribute, not its position in the list.
  // Offset 5 is unaligned for each code wider than one byte, and the widest field ends at 5 + 8 =
  // 13, well inside the 64 bytes.
  auto f = field({.name = "value", .code = c.code, .index = 3, .offset = 5});
  auto r = record_with({f});
  std::memcpy(at(5), c.native.data(), c.native.size());

  // Viewing an address also reads the fields, so no separate read call is needed before the
  // attribute is checked.
  r->make_from_pointer(native_);
  EXPECT_EQ(r->slot(3).kind, c.kind);
  EXPECT_EQ(number_of(r->slot(3)), c.value);

  // Erases the source bytes, so that what is found afterwards can only come from write_field. The
  // attribute holds its own copy and is not affected.
  std::memset(native_, fill, sizeof native_);
  r->write_field(*f);
  expect_native(5, c.written);

  // read_field alone reads the current bytes again.
  std::memcpy(at(5), c.native.data(), c.native.size());
  // Cleared first, otherwise the value left by the earlier read would satisfy the checks even if
  // read_field did nothing.
  r->slot(3) = Value();
  r->read_field(*f);
  EXPECT_EQ(r->slot(3).kind, c.kind);
  EXPECT_EQ(number_of(r->slot(3)), c.value);
}

// The case name becomes the last part of the test name, so names in the table must be unique and
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Codes, BasicField, testing::ValuesIn(basic_cases),
                         [](const testing::TestParamInfo<BasicCase>& i) { return std::string(i.param.name); });

// A BOOLEAN field holds 0 or 1 whatever byte stands for it: any byte but 0 read from native
// memory is true, kept as 1, and an attribute whose storage holds such a byte (as native
// code may leave it) is written back as 1.
TEST_F(FieldTransfer, BooleanFieldsCarryAnyByteButZeroAsOne) {
  auto f = field({.name = "flag", .code = field_boolean, .index = 1, .offset = 3});
  auto r = record_with({f});
  // Needed to give the record its address. The read it performs sees just the fill, and the loop
  // overwrites that result.
  r->make_from_pointer(native_);
  for (const unsigned char byte : {0x00, 0x01, 0x02, 0x7F, 0x80, 0xFF}) {
    // Cast to int because an unsigned char would be printed as a character.
    SCOPED_TRACE(testing::Message() << "byte " << static_cast<int>(byte));
    const unsigned char normal = byte != 0 ? 1 : 0;
    *at(3) = byte;
    r->read_field(*f);
    EXPECT_EQ(r->slot(1).kind, Kind::BOOLEAN);
    EXPECT_EQ(r->slot(1).as<bool>(), byte != 0);
    // The raw byte is checked in addition to the bool, because true alone would not show whether
    // 0x80 had been reduced to 1.
    EXPECT_EQ(r->slot(1).storage[0], normal);

    std::memset(native_, fill, sizeof native_);
    // The kind is set first and the byte is then placed straight into the storage, since a C++
    // bool cannot be given a value such as 0x80.
    r->slot(1) = Value(Kind::BOOLEAN);
    r->slot(1).storage[0] = byte;
    r->write_field(*f);
    expect_native(3, {normal});
  }
}

// The values held by the attributes of a record without a block move into its new block.
TEST_F(FieldTransfer, EnsureAllocatedWritesEveryField) {
  // The fields leave byte 1 uncovered: flag takes 0, small takes 2 and 3, count 4 to 7, gain 8 to
  // 15 and big 16 to 23.
  auto r = record_with({field({.name = "flag", .code = field_boolean, .index = 1, .offset = 0}),
                        field({.name = "small", .code = field_integer_16, .index = 2, .offset = 2}),
                        field({.name = "count", .code = field_natural_32, .index = 3, .offset = 4}),
                        field({.name = "gain", .code = field_real_64, .index = 4, .offset = 8}),
                        field({.name = "big", .code = field_integer_64, .index = 5, .offset = 16})},
                       24);
  r->slot(1) = Value::of(true);
  r->slot(2) = Value::of<int16_t>(-3);
  r->slot(3) = Value::of<uint32_t>(0xDEADBEEFu);
  r->slot(4) = Value::of(0.5);
  r->slot(5) = Value::of<int64_t>(-1234567890123LL);

  // This call allocates the block and writes the attributes into it, so the slots must be filled
  // beforehand.
  auto* p = static_cast<unsigned char*>(r->c_pointer());
  EXPECT_TRUE(r->is_allocated_memory());
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 0);  // untouched by any field: still calloc's zero
  int16_t small;
  uint32_t count;
  double gain;
  int64_t big;
  std::memcpy(&small, p + 2, sizeof small);
  std::memcpy(&count, p + 4, sizeof count);
  std::memcpy(&gain, p + 8, sizeof gain);
  std::memcpy(&big, p + 16, sizeof big);
  EXPECT_EQ(small, -3);
  EXPECT_EQ(count, 0xDEADBEEFu);
  EXPECT_EQ(gain, 0.5);
  EXPECT_EQ(big, -1234567890123LL);
}

// Fields are walked from the last to the first: where two fields share an attribute (on
// reading) or a location (on writing, a union), the first field has the last word.
TEST_F(FieldTransfer, FieldsAreWalkedFromLastToFirst) {
  int32_t first = 111, second = 222;
  std::memcpy(at(0), &first, 4);
  std::memcpy(at(4), &second, 4);
  auto reader = record_with({field({.name = "a", .code = field_integer_32, .index = 1, .offset = 0}),
                             field({.name = "b", .code = field_integer_32, .index = 1, .offset = 4})});
  reader->make_from_pointer(native_);
  // Field b is read first and puts 222 into attribute 1; field a then replaces it with 111.
  EXPECT_EQ(reader->slot(1).as<int32_t>(), 111);
  // Both locations now hold 222. The attribute still has its copy of 111 until read_fields fetches
  // the memory again.
  std::memcpy(at(0), &second, 4);
  reader->read_fields();
  EXPECT_EQ(reader->slot(1).as<int32_t>(), 222);

  // Both fields lie at offset 0, so four bytes are enough. Field b stores 9 first and field a then
  // stores 7 over it.
  auto writer = record_with({field({.name = "a", .code = field_integer_32, .index = 1, .offset = 0}),
                             field({.name = "b", .code = field_integer_32, .index = 2, .offset = 0})},
                            4);
  writer->slot(1) = Value::of<int32_t>(7);
  writer->slot(2) = Value::of<int32_t>(9);
  int32_t stored;
  std::memcpy(&stored, writer->c_pointer(), 4);
  EXPECT_EQ(stored, 7);
}

TEST_F(FieldTransfer, Real96CopiesTwelveBytesIntoAndOutOfTheHeldValue) {
  auto f = field({.name = "x", .code = field_real_96, .index = 2, .offset = 4});
  auto r = record_with({f});
  const long double stored = -7.5L;
  // A long double takes twelve bytes here: the value is in the first ten and the last two are
  // padding, which the next two lines set to recognisable bytes.
  std::memcpy(at(4), &stored, 12);
  at(4)[10] = 0x11;  // padding bytes travel too
  at(4)[11] = 0x22;

  // The value object is put in place before the read, because the test has to show that the
  // transfer fills this very object and does not replace it with a new one.
  auto held = REAL_96::from(0.0L);
  r->slot(2) = Value::of(held);
  r->make_from_pointer(native_);
  EXPECT_TRUE(r->slot(2).reference == held);  // the held value itself receives the bytes
  EXPECT_EQ(held->value(), -7.5L);
  EXPECT_EQ(std::memcmp(held->item_address(), at(4), 12), 0);

  const long double changed = 1e300L;
  // Ten bytes carry the whole value, so the padding already in the field stays as it was.
  std::memcpy(at(4), &changed, 10);
  r->read_field(*f);
  EXPECT_EQ(held->value(), 1e300L);

  std::vector<unsigned char> bytes(12);
  const long double written = 3.25L;
  // The padding of a long double has no dependable content, so bytes 10 and 11 are set explicitly
  // after the copy. Otherwise the comparison of all twelve bytes could fail by chance.
  std::memcpy(bytes.data(), &written, 12);
  bytes[10] = 0x33;
  bytes[11] = 0x44;
  std::memcpy(held->item_address(), bytes.data(), 12);
  std::memset(native_, fill, sizeof native_);
  r->write_field(*f);
  expect_native(4, bytes);
}

TEST_F(FieldTransfer, Real96FieldRefusesAnotherObjectByItsTypeName) {
  auto f = field({.name = "x", .code = field_real_96, .index = 1, .offset = 0});
  auto r = record_with({f});
  // Done while the attribute is still empty, which raises nothing. The wrong object goes in
  // afterwards, so each refusal below comes from the single call under test.
  r->make_from_pointer(native_);
  r->slot(1) = Value::of(pointer_from<NX_INTEGER_32_POINTER>(native_));

  EXPECT_EQ(refusal_of([&] { r->read_field(*f); }), "NX_INTEGER_32_POINTER");
  EXPECT_EQ(refusal_of([&] { r->write_field(*f); }), "NX_INTEGER_32_POINTER");
  expect_native_untouched();
  // A refusal leaves the attribute alone too: the object that was turned down is still there.
  EXPECT_TRUE(ref_cast<NX_INTEGER_32_POINTER>(r->slot(1).reference));
}

TEST_F(FieldTransfer, VaListReadViewsTheStoredListAndWriteStoresTheCurrentOne) {
  auto f = field({.name = "ap", .code = field_va_list, .index = 1, .offset = 8});
  auto r = record_with({f});
  int32_t arguments[2] = {1, 2};
  // The field stores the address of the argument list, not the arguments. After a read, the direct
  // pointer is that stored address and the indirect one is the address of the field itself.
  void* list = arguments;
  std::memcpy(at(8), &list, sizeof list);

  r->make_from_pointer(native_);
  auto read = ref_cast<NX_VA_LIST>(r->slot(1).reference);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->direct_c_pointer(), list);
  EXPECT_EQ(read->indirect_c_pointer(), at(8));

  auto other = make_ref<NX_VA_LIST>();
  other->set_direct_c_pointer(&arguments[1]);
  r->slot(1) = Value::of(other);
  std::memset(native_, fill, sizeof native_);
  r->write_field(*f);
  void* expected = &arguments[1];
  // A native address occupies four bytes on this platform, so the write must change bytes 8 to 11
  // and nothing else.
  std::vector<unsigned char> bytes(4);
  std::memcpy(bytes.data(), &expected, 4);
  expect_native(8, bytes);
}

TEST_F(FieldTransfer, PointerReadMakesAnObjectOfItsTypeAndWriteStoresItsAddress) {
  const int32_t type = NX_INTEGER_32_POINTER::static_type().id();
  // The obj_type decides which class the read creates. The code alone just says that the field
  // holds an address.
  auto f = field({.name = "samples", .code = field_pointer, .index = 4, .offset = 12, .obj_type = type});
  auto r = record_with({f});
  int32_t target = 42;
  void* address = &target;
  std::memcpy(at(12), &address, sizeof address);

  // An object of the right class already sits in the attribute, so the test can show that a read
  // replaces it and does not redirect it to the new address.
  auto before = pointer_from<NX_INTEGER_32_POINTER>(nullptr);
  r->slot(4) = Value::of(before);
  r->make_from_pointer(native_);
  auto read = ref_cast<NX_INTEGER_32_POINTER>(r->slot(4).reference);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read == before);  // a new object each read
  EXPECT_EQ(read->dynamic_type().id(), type);
  EXPECT_EQ(read->c_pointer(), &target);
  EXPECT_EQ(read->item(), 42);

  int32_t other = 0;
  // What gets stored is the address this object holds, not the integer behind it: bytes 12 to 15
  // must become &other.
  r->slot(4) = Value::of(pointer_from<NX_INTEGER_32_POINTER>(&other));
  std::memset(native_, fill, sizeof native_);
  r->write_field(*f);
  void* expected = &other;
  std::vector<unsigned char> bytes(4);
  std::memcpy(bytes.data(), &expected, 4);
  expect_native(12, bytes);
}

TEST_F(FieldTransfer, ArrayIsPlacedByMakeFromPointerAndLeftAloneByReadAndWrite) {
  const int32_t type = NX_INTEGER_16_ARRAY::static_type().id();
  // Three elements of two bytes each put the array at bytes 6 to 11. The element count comes from
  // dimensions, which is why the view can report a total of 3.
  auto f = field({.name = "taps", .code = field_array, .index = 2, .offset = 6, .obj_type = type, .dimensions = {3}});
  auto r = record_with({f});
  const int16_t taps[3] = {5, -6, 7};
  std::memcpy(at(6), taps, sizeof taps);

  r->make_from_pointer(native_);
  auto view = ref_cast<NX_INTEGER_16_ARRAY>(r->slot(2).reference);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->dynamic_type().id(), type);
  EXPECT_EQ(view->c_pointer(), at(6));
  EXPECT_EQ(view->total_count(), 3);
  EXPECT_FALSE(view->is_allocated_memory());
  EXPECT_EQ(view->i_th(1), -6);
  // The array object is just a view into the structure, so no native block was allocated for it.
  EXPECT_EQ(live_native_blocks(), live_before_);

  // The view shares its memory with the field, so the elements are already where they belong.
  // Reading and writing must leave both these bytes and the view object unchanged.
  std::vector<unsigned char> bytes(at(6), at(6) + sizeof taps);
  r->read_field(*f);
  r->write_field(*f);
  EXPECT_TRUE(r->slot(2).reference == view);
  expect_native(6, bytes);
}

// ensure_allocated copies an array attribute into the new block and replaces it by a view
// of the record's own memory; an attribute without an array gets the view as well.
TEST_F(FieldTransfer, EnsureAllocatedMovesAnArrayIntoTheNewBlock) {
  const int32_t type = NX_INTEGER_16_ARRAY::static_type().id();
  {
    // The first array covers bytes 2 to 7 and the second bytes 8 to 11, which gives the size of
    // 12. Attribute 2 is left empty on purpose, to cover the case without a source array.
    auto r = record_with(
        {field({.name = "taps", .code = field_array, .index = 1, .offset = 2, .obj_type = type, .dimensions = {3}}),
         field({.name = "spare", .code = field_array, .index = 2, .offset = 8, .obj_type = type, .dimensions = {2}})},
        12);
    auto owned = array_of<NX_INTEGER_16_ARRAY>({10, -20, 30});
    r->slot(1) = Value::of(owned);
    EXPECT_EQ(live_native_blocks(), live_before_ + 1);

    auto* p = static_cast<unsigned char*>(r->c_pointer());
    // Two blocks now: the source array's own and the record's. The views placed in the attributes
    // add none.
    EXPECT_EQ(live_native_blocks(), live_before_ + 2);
    int16_t copied[3];
    std::memcpy(copied, p + 2, sizeof copied);
    EXPECT_EQ(copied[0], 10);
    EXPECT_EQ(copied[1], -20);
    EXPECT_EQ(copied[2], 30);
    EXPECT_TRUE(all_zero(p + 8, 4));

    auto view = ref_cast<NX_INTEGER_16_ARRAY>(r->slot(1).reference);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view == owned);
    EXPECT_EQ(view->c_pointer(), p + 2);
    EXPECT_EQ(view->total_count(), 3);
    EXPECT_FALSE(view->is_allocated_memory());
    // Writing through the view changes the record's memory. The source must still read 10, which
    // proves that the elements were copied and are not shared.
    view->set_i_th(99, 0);
    EXPECT_EQ(owned->i_th(0), 10);  // the source array keeps its own block

    auto spare = ref_cast<NX_INTEGER_16_ARRAY>(r->slot(2).reference);
    ASSERT_TRUE(spare);
    EXPECT_EQ(spare->c_pointer(), p + 8);
    EXPECT_EQ(spare->total_count(), 2);

    // The record no longer refers to the source array, since its attribute now holds the view.
    // Dropping this last reference releases the array's block and leaves the record's.
    owned = nullptr;
    EXPECT_EQ(live_native_blocks(), live_before_ + 1);
  }
  EXPECT_EQ(live_native_blocks(), live_before_);
}

class NestedField : public FieldTransfer {
 protected:
  // Members are initialised in the order of declaration, and each of the three uses the one before
  // it: the type id goes into the field, and the field into the outer record. Reordering them
  // would use a value before it is set.
  const int32_t inner_type_ = FIELD_TEST_INNER::static_type().id();
  Ref<NX_STRUCTURE_FIELD> f_ = field(
      {.name = "inner", .code = field_nested, .index = 1, .offset = 8, .obj_type = inner_type_});
  Ref<FIELD_TEST_RECORD> outer_ = record_with({f_}, 16);

  // Offsets are those of the inner record plus the member's own offset of 8: level at 8 + 0 and
  // count at 8 + 4 = 12. Bytes 10 and 11 keep what they had.
  void put_inner(uint16_t level, int32_t count) {
    std::memcpy(at(8), &level, 2);
    std::memcpy(at(12), &count, 4);
  }
  // Looks the attribute up anew at each call, so a test can see whether a transfer kept the member
  // object or replaced it.
  Ref<FIELD_TEST_INNER> inner() { return ref_cast<FIELD_TEST_INNER>(outer_->slot(1).reference); }
};

TEST_F(NestedField, MakeFromPointerViewsTheMemberAndReadRefreshesIt) {
  put_inner(60000, -5);
  outer_->make_from_pointer(native_);
  auto in = inner();
  ASSERT_TRUE(in);
  EXPECT_EQ(in->dynamic_type().id(), inner_type_);
  EXPECT_EQ(in->internal_c_pointer(), at(8));
  EXPECT_FALSE(in->is_allocated_memory());
  EXPECT_EQ(in->slot(1).as<uint16_t>(), 60000);
  EXPECT_EQ(in->slot(2).as<int32_t>(), -5);

  // The inner attributes are copies, not windows into memory. They keep 60000 and -5 until the
  // outer read_field makes the member read again.
  put_inner(3, 4);
  outer_->read_field(*f_);
  EXPECT_TRUE(inner() == in);  // the same member object reads its fields again
  EXPECT_EQ(in->slot(1).as<uint16_t>(), 3);
  EXPECT_EQ(in->slot(2).as<int32_t>(), 4);
  EXPECT_EQ(live_native_blocks(), live_before_);
}

TEST_F(NestedField, WriteOfAMemberThatViewsTheFieldDoesNothing) {
  put_inner(1, 2);
  outer_->make_from_pointer(native_);
  auto in = inner();
  // Changes just the attribute of the inner record. Writing the outer field does not pass it on,
  // because the member already lives in that memory; the count there stays 2 until the inner
  // record writes its own field.
  in->slot(2) = Value::of<int32_t>(77);
  std::vector<unsigned char> before(native_, native_ + sizeof native_);

  outer_->write_field(*f_);
  EXPECT_TRUE(inner() == in);
  EXPECT_EQ(std::vector<unsigned char>(native_, native_ + sizeof native_), before);
}

TEST_F(NestedField, WriteOfASeparateMemberCopiesItAndThenViewsTheField) {
  outer_->make_from_pointer(native_);
  {
    auto separate = make_ref<FIELD_TEST_INNER>();
    // These values exist just as attributes, since this record has no block yet. They reach memory
    // when its c_pointer is first asked for during the write below.
    separate->slot(1) = Value::of<uint16_t>(0xBEEF);
    separate->slot(2) = Value::of<int32_t>(-9);
    outer_->slot(1) = Value::of(separate);

    outer_->write_field(*f_);
    // The separate member got its block at its c_pointer; its 8 bytes are now the field's.
    EXPECT_EQ(live_native_blocks(), live_before_ + 1);
    // 0xBEEF is stored as EF BE and -9, which is 0xFFFFFFF7, as F7 FF FF FF. The two zeros between
    // them come from the zeroed block of the separate member: the copy takes all eight bytes, gaps
    // included, so the fill does not survive there.
    expect_native(8, {0xEF, 0xBE, 0x00, 0x00, 0xF7, 0xFF, 0xFF, 0xFF});

    auto view = inner();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view == separate);
    EXPECT_EQ(view->dynamic_type().id(), inner_type_);
    EXPECT_EQ(view->internal_c_pointer(), at(8));
    EXPECT_FALSE(view->is_allocated_memory());
    // The new view has already read its fields from the outer memory, so its attribute shows the
    // copied value without a further call.
    EXPECT_EQ(view->slot(1).as<uint16_t>(), 0xBEEF);
  }
  EXPECT_EQ(live_native_blocks(), live_before_);  // the separate member's block went with it
}

TEST_F(NestedField, EnsureAllocatedMovesAMemberIntoTheNewBlock) {
  {
    auto separate = make_ref<FIELD_TEST_INNER>();
    separate->slot(1) = Value::of<uint16_t>(12);
    separate->slot(2) = Value::of<int32_t>(34);
    outer_->slot(1) = Value::of(separate);
    // Leaves the outer attribute as the sole holder. When the transfer replaces it with a view,
    // the separate member and its block go away, which the count of one block below relies on.
    separate = nullptr;

    auto* p = static_cast<unsigned char*>(outer_->c_pointer());
    EXPECT_TRUE(outer_->is_allocated_memory());
    uint16_t level;
    int32_t count;
    std::memcpy(&level, p + 8, 2);
    std::memcpy(&count, p + 12, 4);
    EXPECT_EQ(level, 12);
    EXPECT_EQ(count, 34);
    EXPECT_EQ(inner()->internal_c_pointer(), p + 8);
    EXPECT_FALSE(inner()->is_allocated_memory());
    EXPECT_EQ(live_native_blocks(), live_before_ + 1);  // the outer block only
  }
  outer_ = nullptr;
  EXPECT_EQ(live_native_blocks(), live_before_);
}

// Bitfields of the boolean and integer codes are not transferred: a read gives the zero of
// the code's kind without looking at memory, a write leaves memory as it is.
TEST_F(FieldTransfer, BitfieldsAreNotTransferred) {
  for (const BasicCase& c : basic_cases) {
    // The table also has real codes, which as bitfields raise an exception instead of giving zero.
    // They are covered by the next test.
    if (c.code > field_natural_64) continue;
    SCOPED_TRACE(c.name);
    auto f = field({.name = "bits", .code = c.code, .index = 1, .offset = 0, .bitfield = true});
    auto r = record_with({f});
    // All bits are set, so a read that did look at memory would give a nonzero value for each of
    // these kinds.
    std::memset(native_, 0xFF, sizeof native_);

    r->make_from_pointer(native_);
    EXPECT_EQ(r->slot(1).kind, c.kind);
    EXPECT_EQ(number_of(r->slot(1)), 0);

    std::memset(native_, fill, sizeof native_);
    // The attribute gets a nonzero value of the right kind. A write that ignored the bitfield flag
    // would then change the fill and be noticed.
    r->slot(1) = Value(c.kind);
    r->slot(1).set<uint8_t>(1);
    r->write_field(*f);
    expect_native_untouched();
  }
}

TEST_F(FieldTransfer, BitfieldOfAnotherCodeIsUnmatched) {
  for (int32_t code : {field_real_32, field_real_64, field_real_96, field_pointer}) {
    SCOPED_TRACE(code);
    auto f = field({.name = "bits", .code = code, .index = 1, .offset = 0, .bitfield = true});
    auto r = record_with({f});
    // The attribute holds a REAL_32 for all four codes, even where that is not the field's kind.
    // The expected exception is still the unmatched branch, not a refusal of the held value.
    r->slot(1) = Value::of(2.0f);
    EXPECT_THROW(r->make_from_pointer(native_), UnmatchedBranchException);
    EXPECT_THROW(r->read_field(*f), UnmatchedBranchException);
    EXPECT_THROW(r->write_field(*f), UnmatchedBranchException);
    // The refused write must not have stored part of a value before it raised.
    expect_native_untouched();
  }
}

TEST_F(FieldTransfer, CodeThatDenotesNothingIsUnmatched) {
  for (int32_t code : {0, 13, 18, -1}) {
    SCOPED_TRACE(code);
    auto f = field({.name = "odd", .code = code, .index = 1, .offset = 0});
    auto r = record_with({f});
    // The attribute is not empty here, so the exception has to come from the code itself and not
    // from a missing value.
    r->slot(1) = Value::of<int32_t>(5);
    EXPECT_THROW(r->make_from_pointer(native_), UnmatchedBranchException);
    EXPECT_THROW(r->read_field(*f), UnmatchedBranchException);
    EXPECT_THROW(r->write_field(*f), UnmatchedBranchException);
    expect_native_untouched();

    // A fresh record is needed to reach the other path: it has no address, so c_pointer allocates
    // and then writes the fields, where the code is refused as well.
    auto blank = record_with({f});
    EXPECT_THROW(blank->c_pointer(), UnmatchedBranchException);
  }
}

}  // namespace
}  // namespace cadenza::interop
