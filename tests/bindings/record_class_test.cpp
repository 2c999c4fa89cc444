// The record classes: their constant layouts, owned and viewed blocks, empty descriptors,
// byte-wise equality and copy, and the field offsets by name of the channel and WAV-stream
// records.

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bindings/records/engine_records.h"
#include "bindings/records/sdl_records.h"
#include "bindings/records/smpeg_records.h"
#include "runtime/native_heap.h"
#include "runtime/type_info.h"
#include "tests/support/checks.h"

namespace cadenza::bindings {
namespace {

using runtime::live_native_blocks;
using runtime::make_ref;

using test_support::expect_block_size;

// The layout that a record class must answer on this target.
#define RECORD_LAYOUT(CLASS, SIZE, ALIGNMENT, UNION) \
  struct CLASS##_layout {                            \
    using Record = CLASS;                            \
    static constexpr const char* name = #CLASS;      \
    static constexpr int32_t size = SIZE;            \
    static constexpr int32_t alignment = ALIGNMENT;  \
    static constexpr bool is_union = UNION;          \
  };

RECORD_LAYOUT(SD_SDL_AUDIOSPEC, 24, 4, false)
RECORD_LAYOUT(SD_SDL_AUDIOCVT, 84, 4, false)
RECORD_LAYOUT(SD_SDL_RWOPS, 32, 4, false)
RECORD_LAYOUT(SD_SMPEG_INFO, 136, 4, false)
RECORD_LAYOUT(SD_SDL_VERSION, 3, 1, false)
RECORD_LAYOUT(SD_HIDDEN, 12, 4, true)
RECORD_LAYOUT(SD_WIN32IO, 20, 4, false)
RECORD_LAYOUT(SD_STDIO, 8, 4, false)
RECORD_LAYOUT(SD_MEM, 12, 4, false)
RECORD_LAYOUT(SD_UNKNOWN, 4, 4, false)
RECORD_LAYOUT(SD_BUFFER, 12, 4, false)
RECORD_LAYOUT(SD_IOBUF, 148, 4, false)
RECORD_LAYOUT(PD_CAD_MUSIC, 24, 4, false)
RECORD_LAYOUT(PD_DATA, 4, 4, true)
RECORD_LAYOUT(PD_CAD_CHANNEL, 60, 4, false)
RECORD_LAYOUT(PD_CAD_CHUNK, 16, 4, false)
RECORD_LAYOUT(PD_CAD_EFFECTINFO, 16, 4, false)
RECORD_LAYOUT(PD_WAVSTREAM, 104, 8, false)
RECORD_LAYOUT(PD_WAVEFMT, 16, 4, false)
RECORD_LAYOUT(PD_CHUNK, 12, 4, false)
RECORD_LAYOUT(PD_SMPEG_LOADER, 60, 4, false)
RECORD_LAYOUT(PD_VOCSTUFF, 36, 4, false)
RECORD_LAYOUT(PD_EFF_POSITIONARGS, 48, 4, false)

#undef RECORD_LAYOUT

using AllRecords = testing::Types<SD_SDL_AUDIOSPEC_layout, SD_SDL_AUDIOCVT_layout, SD_SDL_RWOPS_layout,
                                  SD_SMPEG_INFO_layout, SD_SDL_VERSION_layout, SD_HIDDEN_layout, SD_WIN32IO_layout,
                                  SD_STDIO_layout, SD_MEM_layout, SD_UNKNOWN_layout, SD_BUFFER_layout, SD_IOBUF_layout,
                                  PD_CAD_MUSIC_layout, PD_DATA_layout, PD_CAD_CHANNEL_layout, PD_CAD_CHUNK_layout,
                                  PD_CAD_EFFECTINFO_layout, PD_WAVSTREAM_layout, PD_WAVEFMT_layout, PD_CHUNK_layout,
                                  PD_SMPEG_LOADER_layout, PD_VOCSTUFF_layout, PD_EFF_POSITIONARGS_layout>;

struct LayoutName {
  template <class L>
  static std::string GetName(int) {
    return L::name;
  }
};

template <class L>
class RecordClass : public testing::Test {
 protected:
  using R = typename L::Record;
  static constexpr std::size_t n = static_cast<std::size_t>(L::size);

  // A record that owns a block filled with `byte`.
  static Ref<R> owner_filled_with(unsigned char byte) {
    auto r = make_ref<R>();
    r->make();
    std::memset(r->internal_c_pointer(), byte, n);
    return r;
  }
  static Ref<R> view_of(void* p) {
    auto r = make_ref<R>();
    r->make_from_pointer(p);
    return r;
  }

  int32_t live_before_ = live_native_blocks();
  // Foreign memory for views, larger than every record.
  alignas(8) unsigned char foreign_[160] = {};
};

TYPED_TEST_SUITE(RecordClass, AllRecords, LayoutName);

TYPED_TEST(RecordClass, AnswersTheLayoutOfThisTarget) {
  using R = typename TestFixture::R;
  auto r = make_ref<R>();
  EXPECT_EQ(r->size(), TypeParam::size);
  EXPECT_EQ(r->alignment(), TypeParam::alignment);
  EXPECT_EQ(r->internal_c_pointer(), nullptr);  // asking the layout allocates nothing
  EXPECT_EQ(live_native_blocks(), this->live_before_);
}

TYPED_TEST(RecordClass, TypeIsNamedAfterTheClassAndConformsToTheRecordBase) {
  using R = typename TestFixture::R;
  const TypeInfo& t = R::static_type();
  auto r = make_ref<R>();
  EXPECT_EQ(&r->dynamic_type(), &t);
  EXPECT_EQ(t.name(), TypeParam::name);
  EXPECT_TRUE(t.conforms_to(NX_CLASS::static_type()));
  EXPECT_EQ(runtime::TypeRegistry::lookup(TypeParam::name), t.id());

  // Created by type: a record without a block, whose first c_pointer gives it a zeroed one.
  auto blank = runtime::ref_cast<R>(t.create());
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->internal_c_pointer(), nullptr);
  EXPECT_FALSE(blank->is_allocated_memory());
}

TYPED_TEST(RecordClass, MakeOwnsABlockOfItsSizeFreedOnce) {
  using R = typename TestFixture::R;
  {
    auto r = make_ref<R>();
    r->make();
    void* p = r->internal_c_pointer();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(r->is_allocated_memory());
    expect_block_size(p, TestFixture::n);
    EXPECT_EQ(live_native_blocks(), this->live_before_ + 1);
    EXPECT_EQ(r->c_pointer(), p);  // no second allocation
    EXPECT_EQ(live_native_blocks(), this->live_before_ + 1);

    r->make();  // a new block replaces the owned one, which goes
    EXPECT_TRUE(r->is_allocated_memory());
    expect_block_size(r->internal_c_pointer(), TestFixture::n);
    EXPECT_EQ(live_native_blocks(), this->live_before_ + 1);
  }
  EXPECT_EQ(live_native_blocks(), this->live_before_);
}

TYPED_TEST(RecordClass, MakeFromPointerViews) {
  std::memset(this->foreign_, 0x6B, sizeof this->foreign_);
  {
    auto r = this->view_of(this->foreign_);
    EXPECT_EQ(r->internal_c_pointer(), this->foreign_);
    EXPECT_FALSE(r->is_allocated_memory());
    EXPECT_EQ(r->c_pointer(), this->foreign_);
    EXPECT_EQ(live_native_blocks(), this->live_before_);
  }
  EXPECT_EQ(live_native_blocks(), this->live_before_);  // a view frees nothing
  EXPECT_EQ(this->foreign_[0], 0x6B);
}

TYPED_TEST(RecordClass, MadeFromNullGetsAZeroedOwnedBlockAtFirstCPointer) {
  {
    auto r = this->view_of(nullptr);
    EXPECT_EQ(r->internal_c_pointer(), nullptr);
    EXPECT_FALSE(r->is_allocated_memory());

    auto* p = static_cast<unsigned char*>(r->c_pointer());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(r->is_allocated_memory());
    expect_block_size(p, TestFixture::n);
    EXPECT_EQ(std::vector<unsigned char>(p, p + TestFixture::n), std::vector<unsigned char>(TestFixture::n, 0));
    EXPECT_EQ(r->c_pointer(), p);
    EXPECT_EQ(live_native_blocks(), this->live_before_ + 1);
  }
  EXPECT_EQ(live_native_blocks(), this->live_before_);
}

TYPED_TEST(RecordClass, StructureIsANewEmptyDescriptorOfTheClassKind) {
  auto r = make_ref<typename TestFixture::R>();
  Ref<NX_STRUCTURE> first = r->structure();
  Ref<NX_STRUCTURE> second = r->structure();
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_FALSE(first == second);
  for (const Ref<NX_STRUCTURE>& s : {first, second}) {
    EXPECT_EQ(s->is_union(), TypeParam::is_union);
    EXPECT_EQ(s->is_struct(), !TypeParam::is_union);
    EXPECT_EQ(s->alignment(), TypeParam::alignment);
    EXPECT_EQ(s->size(), 0);
    EXPECT_TRUE(s->fields().empty());
    EXPECT_TRUE(s->field_table().empty());
    EXPECT_FALSE(s->has_bitfields());
  }
}

TYPED_TEST(RecordClass, IsEqualComparesEverySizeByte) {
  auto a = this->view_of(this->foreign_);
  auto b = this->view_of(this->foreign_);
  EXPECT_TRUE(a->is_equal(b));  // two views of one address

  auto owner = this->owner_filled_with(0x11);
  EXPECT_FALSE(a->is_equal(owner));
  std::memset(this->foreign_, 0x11, TestFixture::n);
  EXPECT_TRUE(a->is_equal(owner));
  EXPECT_TRUE(owner->is_equal(a));
  // The last byte counts, the byte after the record does not.
  this->foreign_[TestFixture::n - 1] = 0x12;
  EXPECT_FALSE(a->is_equal(owner));
  this->foreign_[TestFixture::n - 1] = 0x11;
  this->foreign_[TestFixture::n] = 0x13;
  EXPECT_TRUE(a->is_equal(owner));
}

TYPED_TEST(RecordClass, RecordWithoutBlockPassedToIsEqualGetsAZeroedBlock) {
  using R = typename TestFixture::R;
  {
    auto zeros = this->owner_filled_with(0x00);
    auto blank = make_ref<R>();
    EXPECT_TRUE(zeros->is_equal(blank));
    EXPECT_TRUE(blank->is_allocated_memory());
    ASSERT_NE(blank->internal_c_pointer(), nullptr);
    expect_block_size(blank->internal_c_pointer(), TestFixture::n);

    auto ones = this->owner_filled_with(0x01);
    auto other_blank = make_ref<R>();
    EXPECT_FALSE(ones->is_equal(other_blank));
    EXPECT_TRUE(other_blank->is_allocated_memory());
    EXPECT_EQ(live_native_blocks(), this->live_before_ + 4);
  }
  EXPECT_EQ(live_native_blocks(), this->live_before_);
}

TYPED_TEST(RecordClass, RecordWithoutBlockComparesAsZeros) {
  using R = typename TestFixture::R;
  {
    auto zeros = this->owner_filled_with(0x00);
    auto ones = this->owner_filled_with(0x01);
    auto blank = make_ref<R>();
    EXPECT_TRUE(blank->is_equal(zeros));  // it gets its zeroed block first
    EXPECT_TRUE(blank->is_allocated_memory());
    EXPECT_FALSE(make_ref<R>()->is_equal(ones));
    EXPECT_TRUE(make_ref<R>()->is_equal(make_ref<R>()));
    EXPECT_EQ(live_native_blocks(), this->live_before_ + 3);
  }
  EXPECT_EQ(live_native_blocks(), this->live_before_);
}

TYPED_TEST(RecordClass, DuplicateOwnsACopyOfTheBytes) {
  using R = typename TestFixture::R;
  std::memset(this->foreign_, 0x3C, sizeof this->foreign_);
  this->foreign_[TestFixture::n - 1] = 0xC3;
  {
    auto view = this->view_of(this->foreign_);
    Ref<R> duplicate = view->duplicate();
    EXPECT_TRUE(duplicate->is_allocated_memory());
    EXPECT_NE(duplicate->internal_c_pointer(), static_cast<void*>(this->foreign_));
    expect_block_size(duplicate->internal_c_pointer(), TestFixture::n);
    EXPECT_TRUE(duplicate->is_equal(view));
    EXPECT_EQ(live_native_blocks(), this->live_before_ + 1);

    static_cast<unsigned char*>(duplicate->internal_c_pointer())[0] = 0;
    EXPECT_EQ(this->foreign_[0], 0x3C);  // no shared memory
    EXPECT_FALSE(view->is_allocated_memory());

    // A duplicate of an owner is an owner of its own; both blocks go once.
    Ref<R> second = duplicate->duplicate();
    EXPECT_NE(second->internal_c_pointer(), duplicate->internal_c_pointer());
    EXPECT_TRUE(second->is_equal(duplicate));
    EXPECT_EQ(live_native_blocks(), this->live_before_ + 2);
  }
  EXPECT_EQ(live_native_blocks(), this->live_before_);
}

TYPED_TEST(RecordClass, CopyMakesAnOwnedDuplicateAtAnotherAddress) {
  using R = typename TestFixture::R;
  {
    auto source = this->owner_filled_with(0x5A);
    static_cast<unsigned char*>(source->internal_c_pointer())[TestFixture::n - 1] = 0xA5;
    auto duplicate = make_ref<R>();
    duplicate->copy(*source);
    EXPECT_TRUE(duplicate->is_allocated_memory());
    EXPECT_NE(duplicate->internal_c_pointer(), source->internal_c_pointer());
    expect_block_size(duplicate->internal_c_pointer(), TestFixture::n);
    EXPECT_TRUE(duplicate->is_equal(source));
    EXPECT_TRUE(source->is_equal(duplicate));
    EXPECT_EQ(live_native_blocks(), this->live_before_ + 2);

    // No shared memory: a change to the duplicate leaves the source as it was.
    static_cast<unsigned char*>(duplicate->internal_c_pointer())[0] = 0x00;
    EXPECT_FALSE(duplicate->is_equal(source));

    // Copying again onto an owner replaces its block; the old one goes.
    duplicate->copy(*source);
    EXPECT_TRUE(duplicate->is_equal(source));
    EXPECT_EQ(live_native_blocks(), this->live_before_ + 2);
  }
  EXPECT_EQ(live_native_blocks(), this->live_before_);
}

TYPED_TEST(RecordClass, CopyOntoAViewLeavesTheViewedMemoryAndOwns) {
  std::memset(this->foreign_, 0x3C, sizeof this->foreign_);
  const std::vector<unsigned char> before(this->foreign_, this->foreign_ + sizeof this->foreign_);
  {
    auto source = this->owner_filled_with(0xC3);
    auto r = this->view_of(this->foreign_);
    r->copy(*source);
    EXPECT_TRUE(r->is_allocated_memory());
    EXPECT_NE(r->internal_c_pointer(), this->foreign_);
    EXPECT_NE(r->internal_c_pointer(), source->internal_c_pointer());
    EXPECT_TRUE(r->is_equal(source));
    EXPECT_EQ(live_native_blocks(), this->live_before_ + 2);
  }
  EXPECT_EQ(std::vector<unsigned char>(this->foreign_, this->foreign_ + sizeof this->foreign_), before);
  EXPECT_EQ(live_native_blocks(), this->live_before_);
}

TYPED_TEST(RecordClass, CopyOfARecordWithoutBlockGivesItAZeroedBlock) {
  using R = typename TestFixture::R;
  {
    auto blank = make_ref<R>();
    auto r = this->owner_filled_with(0x77);
    r->copy(*blank);
    EXPECT_TRUE(blank->is_allocated_memory());
    auto* p = static_cast<unsigned char*>(r->internal_c_pointer());
    EXPECT_EQ(std::vector<unsigned char>(p, p + TestFixture::n), std::vector<unsigned char>(TestFixture::n, 0));
    EXPECT_EQ(live_native_blocks(), this->live_before_ + 2);
  }
  EXPECT_EQ(live_native_blocks(), this->live_before_);
}

// ---------------------------------------------------------------------------------------
// Field offsets by name

struct OffsetCase {
  const char* name;
  int32_t offset;
};

// Every field name answers its offset without a word on standard error; every other name
// answers -1 with its line there, from both the string and the C-string form.
template <class R>
void expect_offsets(const std::vector<OffsetCase>& fields, const std::vector<const char*>& others,
                    const std::string& structure) {
  auto r = make_ref<R>();
  r->make();
  for (const OffsetCase& c : fields) {
    testing::internal::CaptureStderr();
    const int32_t by_string = r->field_offset(c.name);
    const int32_t by_c_string = r->c_field_offset(c.name);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_EQ(by_string, c.offset) << c.name;
    EXPECT_EQ(by_c_string, c.offset) << c.name;
  }
  for (const char* name : others) {
    const std::string line = structure + "." + name + " not found\n";
    testing::internal::CaptureStderr();
    EXPECT_EQ(r->field_offset(name), -1) << name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
    testing::internal::CaptureStderr();
    EXPECT_EQ(r->c_field_offset(name), -1) << name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
  }
}

// Names that are no field: other letter case, a field name with more after it, a shorter
// beginning of a field name, the empty name, and a field name of the other record.
TEST(FieldOffset, Channel) {
  expect_offsets<PD_CAD_CHANNEL>(
      {{"chunk", 0},
       {"playing", 4},
       {"paused", 8},
       {"samples", 12},
       {"volume", 16},
       {"looping", 20},
       {"tag", 24},
       {"expire", 28},
       {"start_time", 32},
       {"fading", 36},
       {"fade_volume", 40},
       {"fade_volume_reset", 44},
       {"fade_length", 48},
       {"ticks_fade", 52},
       {"effects", 56}},
      {"Chunk", "EFFECTS", "effectsX", "effects ", "fade", "fade_volume_", "fade_volume_resetx", "", "cvt"},
      "struct _Cad_Channel");
}

TEST(FieldOffset, WavStream) {
  expect_offsets<PD_WAVSTREAM>({{"rw", 0}, {"freerw", 4}, {"start", 8}, {"stop", 12}, {"cvt", 16}},
                               {"CVT", "Rw", "cvtx", "start_time", "sta", "free", "", "effects"},
                               "struct __anonstruct_WAVStream_42");
}

// A record compared with itself before it has a block gets its block first.
TEST(RecordEquality, ARecordWithoutABlockEqualsItself) {
  auto r = runtime::make_ref<PD_CHUNK>();
  EXPECT_TRUE(r->is_equal(*r));
  EXPECT_TRUE(r->is_allocated_memory());
}

// A field-by-field duplicate of a record views its source's block until `copy`.
TEST(RecordDuplicate, ADuplicateViewsUntilCopied) {
  const int32_t before = live_native_blocks();
  {
    auto source = runtime::make_ref<PD_CHUNK>();
    source->make();
    std::memset(source->internal_c_pointer(), 0x5A, PD_CHUNK::c_size);
    auto duplicate = runtime::make_ref<PD_CHUNK>(*source);
    EXPECT_FALSE(duplicate->is_allocated_memory());
    EXPECT_EQ(duplicate->internal_c_pointer(), source->internal_c_pointer());
    duplicate->copy(*source);
    EXPECT_TRUE(duplicate->is_allocated_memory());
    EXPECT_NE(duplicate->internal_c_pointer(), source->internal_c_pointer());
    EXPECT_TRUE(duplicate->is_equal(*source));
  }
  EXPECT_EQ(live_native_blocks(), before);
}

// A record that views an address inside its own block keeps the block: it still owns it,
// reads through the view, and frees it when it goes; a later view elsewhere frees it then.
TEST(RecordOwnership, AViewInsideTheOwnBlockKeepsTheBlock) {
  const int32_t before = live_native_blocks();
  for (const int32_t offset : {8, 20, PD_CAD_CHANNEL::c_size - 1}) {
    SCOPED_TRACE(offset);
    auto channel = make_ref<PD_CAD_CHANNEL>();
    channel->make();
    std::memset(channel->internal_c_pointer(), 0, PD_CAD_CHANNEL::c_size);
    channel->set_volume(0x11223344);  // at 16
    void* inside = test_support::offset_address(channel->internal_c_pointer(), offset);
    channel->make_from_pointer(inside);
    EXPECT_EQ(channel->internal_c_pointer(), inside);
    EXPECT_TRUE(channel->is_allocated_memory());
    EXPECT_EQ(live_native_blocks(), before + 1) << "the own block was freed";
    if (offset == 8) {
      EXPECT_EQ(channel->paused(), 0x11223344);  // at 8 + 8: the volume written before
    }

    // A view outside the block lets the block go.
    alignas(4) unsigned char elsewhere[PD_CAD_CHANNEL::c_size] = {};
    channel->make_from_pointer(elsewhere);
    EXPECT_FALSE(channel->is_allocated_memory());
    EXPECT_EQ(live_native_blocks(), before);
  }

  // The address just past the block lies outside it.
  auto chunk = make_ref<PD_CHUNK>();
  chunk->make();
  chunk->make_from_pointer(test_support::offset_address(chunk->internal_c_pointer(), PD_CHUNK::c_size));
  EXPECT_FALSE(chunk->is_allocated_memory());
  EXPECT_EQ(live_native_blocks(), before);

  // Kept until the record goes, and then freed once.
  chunk->make();
  chunk->make_from_pointer(test_support::offset_address(chunk->internal_c_pointer(), 4));
  chunk = nullptr;
  EXPECT_EQ(live_native_blocks(), before) << "the kept block leaked";
}

}  // namespace
}  // namespace cadenza::bindings
