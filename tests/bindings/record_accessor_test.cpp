// The field accessors of the record classes: scalar fields read and written at their offset
// with their width and signedness, address fields stored from pointer objects and read as
// new pointer objects, the nested views that a record keeps for its block, and the MP3
// entry table made from its initializer.

#include <SDL_audio.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "bindings/records/records.h"
#include "runtime/native_heap.h"
#include "tests/support/checks.h"

namespace cadenza::bindings {
namespace {

using interop::pointer_from;
using runtime::live_native_blocks;
using runtime::make_ref;
using runtime::NullReferenceException;
using runtime::Tuple;
using test_support::offset_address;

// The largest int32_t. Getters read four address bytes that carry no length, so this is the
// byte_count expected from the pointer objects they make.
constexpr int32_t unknown_extent = 0x7FFFFFFF;
constexpr std::size_t block_size = 160;  // more than any record
// Differs from 0 and from each byte of probe and of some_address, so a stray write of any byte the
// table tests store shows up against it.
constexpr unsigned char filler = 0xEE;

// Every call makes a new record object, so two calls over the same p share the bytes at p but
// nothing that a record object keeps for itself. The memory at p must outlive the view.
template <class R>
Ref<R> view_of(void* p) {
  auto r = make_ref<R>();
  r->make_from_pointer(p);
  return r;
}

// Foreign memory for record views, filled so that a stray write shows.
struct Block {
  alignas(8) unsigned char bytes[block_size];
  Block() { std::memset(bytes, filler, sizeof bytes); }

  // Copies the bytes instead of casting the address, so any offset works without alignment or
  // aliasing trouble. The offset must leave four bytes before the end of the block.
  uint32_t word_at(int32_t offset) const {
    uint32_t v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
  }
  void put_word(int32_t offset, uint32_t v) { std::memcpy(bytes + offset, &v, sizeof v); }
  // The bytes outside [offset, offset + width) are still the filler.
  void expect_untouched_outside(int32_t offset, int32_t width, const char* name) const {
    // The skipped range is half-open: offset 4 with width 3 passes over bytes 4, 5 and 6 and
    // compares 0 to 3 and 7 to 159. Bytes inside the range are not judged here, so callers check
    // those themselves.
    for (int32_t i = 0; i < static_cast<int32_t>(block_size); ++i) {
      if (i >= offset && i < offset + width) continue;
      EXPECT_EQ(bytes[i], filler) << name << ": byte " << i << " changed";
    }
  }
};

// ---------------------------------------------------------------------------------------
// Scalar fields

struct ScalarCase {
  const char* name;
  int32_t offset;
  int32_t width;
  // The getter's result for the field bytes of `value`, as the field's type reads them.
  std::function<int64_t(uint32_t value)> expected;
  std::function<int64_t(void* block)> get;
  std::function<void(void* block, uint32_t value)> set;  // empty for a field without setter
};

// The getter returns Type; the setter takes uint32_t for an unsigned 32-bit field and
// int32_t for every other.
template <class Type>
using SetterArgument = std::conditional_t<std::is_same_v<Type, uint32_t>, uint32_t, int32_t>;

// Builds a row whose setter is empty. The getter's return type is compared at compile time because
// the widening to int64_t hides it at run time: a 16-bit field answered as int32_t would give the
// same number. The lambdas capture nothing and make their own view on each call.
#define GETTER_CASE(R, FIELD, OFFSET, TYPE)                                                       \
  ScalarCase {                                                                                    \
#R "." #FIELD, OFFSET, static_cast<int32_t>(sizeof(TYPE)),                                      \
        [](uint32_t v) { return static_cast<int64_t>(static_cast<TYPE>(v)); },                      \
        [](void* b) {                                                                               \
          static_assert(std::is_same_v<decltype(std::declval<R&>().FIELD()), TYPE>);                \
          return static_cast<int64_t>(view_of<R>(b)->FIELD());                                      \
        },                                                                                          \
        nullptr \
  }

// Starts from the getter row and adds the setter inside a lambda that is called on the spot, since
// a static_assert and an assignment cannot stand in an initializer list. The setter gets the value
// uncut: for an 8-bit field it receives all of 0xC3B2A1F0 and has to drop the upper 24 bits
// itself.
#define SCALAR_CASE(R, FIELD, OFFSET, TYPE)                                                                \
  [] {                                                                                                     \
    ScalarCase c = GETTER_CASE(R, FIELD, OFFSET, TYPE);                                                    \
    static_assert(std::is_same_v<decltype(&R::set_##FIELD), void (R::*)(SetterArgument<TYPE>)>);           \
    c.set = [](void* b, uint32_t v) { view_of<R>(b)->set_##FIELD(static_cast<SetterArgument<TYPE>>(v)); }; \
    return c;                                                                                              \
  }()

// The offsets are written out as numbers, not taken from the record classes, so a moved field
// makes its row fail. They count four bytes for an address: in PD_CAD_CHANNEL the chunk address
// fills 0 to 3 and playing follows at 4. A row's TYPE also fixes the width that is copied and
// compared.
std::vector<ScalarCase> scalar_cases() {
  return {
      SCALAR_CASE(SD_SDL_AUDIOSPEC, freq, 0, int32_t),
      SCALAR_CASE(SD_SDL_AUDIOSPEC, format, 4, uint16_t),
      SCALAR_CASE(SD_SDL_AUDIOSPEC, channels, 6, uint8_t),
      SCALAR_CASE(SD_SDL_AUDIOSPEC, samples, 8, uint16_t),
      GETTER_CASE(SD_SDL_AUDIOCVT, needed, 0, int32_t),
      GETTER_CASE(SD_SDL_AUDIOCVT, src_format, 4, uint16_t),
      SCALAR_CASE(SD_SDL_AUDIOCVT, len, 20, int32_t),
      GETTER_CASE(SD_SDL_AUDIOCVT, len_cvt, 24, int32_t),
      GETTER_CASE(SD_SDL_AUDIOCVT, len_mult, 28, int32_t),
      GETTER_CASE(SD_SMPEG_INFO, has_audio, 0, int32_t),
      SCALAR_CASE(PD_CAD_MUSIC, music_type, 0, int32_t),
      SCALAR_CASE(PD_CAD_MUSIC, fade_state, 8, int32_t),
      SCALAR_CASE(PD_CAD_MUSIC, fade_steps_done, 12, int32_t),
      SCALAR_CASE(PD_CAD_MUSIC, fade_steps_total, 16, int32_t),
      SCALAR_CASE(PD_CAD_MUSIC, load_error, 20, int32_t),
      SCALAR_CASE(PD_CAD_CHANNEL, playing, 4, int32_t),
      SCALAR_CASE(PD_CAD_CHANNEL, paused, 8, int32_t),
      SCALAR_CASE(PD_CAD_CHANNEL, volume, 16, int32_t),
      SCALAR_CASE(PD_CAD_CHANNEL, looping, 20, int32_t),
      SCALAR_CASE(PD_CAD_CHANNEL, tag, 24, int32_t),
      SCALAR_CASE(PD_CAD_CHANNEL, expire, 28, uint32_t),
      SCALAR_CASE(PD_CAD_CHANNEL, fading, 36, int32_t),
      SCALAR_CASE(PD_CAD_CHANNEL, fade_volume, 40, int32_t),
      SCALAR_CASE(PD_CAD_CHANNEL, fade_volume_reset, 44, int32_t),
      GETTER_CASE(PD_CAD_CHANNEL, fade_length, 48, uint32_t),
      GETTER_CASE(PD_CAD_CHANNEL, ticks_fade, 52, uint32_t),
      GETTER_CASE(PD_CAD_CHUNK, buffer_length, 8, int32_t),
      GETTER_CASE(PD_CAD_CHUNK, chunk_volume, 12, uint8_t),
      SCALAR_CASE(PD_WAVSTREAM, freerw, 4, uint32_t),
      GETTER_CASE(PD_WAVSTREAM, start, 8, int32_t),
      GETTER_CASE(PD_WAVSTREAM, stop, 12, int32_t),
      GETTER_CASE(PD_WAVEFMT, format_tag, 0, uint16_t),
      GETTER_CASE(PD_WAVEFMT, channel_count, 2, uint16_t),
      GETTER_CASE(PD_WAVEFMT, sample_rate, 4, uint32_t),
      GETTER_CASE(PD_WAVEFMT, bits_per_sample, 14, uint16_t),
      SCALAR_CASE(PD_CHUNK, chunk_id, 0, uint32_t),
      SCALAR_CASE(PD_CHUNK, chunk_size, 4, uint32_t),
      SCALAR_CASE(PD_SMPEG_LOADER, load_count, 0, int32_t),
  };
}

#undef SCALAR_CASE
#undef GETTER_CASE

// A value whose low byte, low half and whole word all have the top bit set, so that each
// width shows whether it reads signed or unsigned.
constexpr uint32_t probe = 0xC3B2A1F0;

// Runs every row, with or without a setter, on a block of its own, so bytes planted for one field
// cannot be read by the next.
TEST(ScalarField, GetterReadsItsWidthAtItsOffset) {
  for (const ScalarCase& c : scalar_cases()) {
    Block block;
    // In little-endian order the first bytes of probe are its low ones: F0 for width 1, F0 A1 for
    // width 2. What follows stays filler, so a getter that reads too wide is caught: an 8-bit
    // field read as 16 bits would give 0xEEF0 instead of 0xF0.
    std::memcpy(block.bytes + c.offset, &probe, static_cast<std::size_t>(c.width));
    // 8- and 16-bit fields are zero-extended; a signed 32-bit field reads negative and an
    // unsigned one as a large count (an expire tick at or above 0x80000000 stays large).
    EXPECT_EQ(c.get(block.bytes), c.expected(probe)) << c.name;
  }
}

TEST(ScalarField, SetterWritesOnlyTheLowBytesOfTheFieldWidth) {
  for (const ScalarCase& c : scalar_cases()) {
    // An empty std::function tests false, and calling one would throw, so getter-only rows have to
    // be passed over here.
    if (!c.set) continue;
    Block block;
    c.set(block.bytes, probe);
    EXPECT_EQ(std::memcmp(block.bytes + c.offset, &probe, static_cast<std::size_t>(c.width)), 0) << c.name;
    block.expect_untouched_outside(c.offset, c.width, c.name);
    // The getter runs on a second view, so its answer must come from the block and not from
    // something the first record object remembered.
    EXPECT_EQ(c.get(block.bytes), c.expected(probe)) << c.name;
  }
}

TEST(ScalarField, AudioFormatAndChannelsAreCutAndReadUnsigned) {
  Block block;
  auto spec = view_of<SD_SDL_AUDIOSPEC>(block.bytes);
  // The constant is 0x8010, stored low byte first as 10 80. Its top bit is set, so a signed 16-bit
  // read would give -32752 where 32784 is expected.
  spec->set_format(AUDIO_S16LSB);
  EXPECT_EQ(block.bytes[4], 0x10);
  EXPECT_EQ(block.bytes[5], 0x80);
  EXPECT_EQ(spec->format(), 32784);
  // 258 is 0x102, so only the low byte 2 may be stored. A setter that wrote 16 bits would put the
  // 1 into byte 7, which the range check at the end of this test finds, because it excuses bytes 4
  // to 6 only.
  spec->set_channels(258);
  EXPECT_EQ(block.bytes[6], 2);
  EXPECT_EQ(spec->channels(), 2);
  block.expect_untouched_outside(4, 3, "format and channels");
}

TEST(ScalarField, ConversionRatioIsTheDoubleAfterTheLengthMultiplier) {
  // The double rate_incr at 8 is 4-aligned here and leaves buf at 16.
  Block block;
  // 4.25 has an exact binary form, so the result can be compared for equality without a tolerance.
  const double ratio = 4.25;
  std::memcpy(block.bytes + 32, &ratio, sizeof ratio);
  block.put_word(28, 4);
  // Gives the field at 16 a value of its own. If the record placed its double at another
  // alignment, buf, len_mult and len_ratio would shift and these planted values would not come
  // back.
  block.put_word(16, 0x0BADF00D);
  auto cvt = view_of<SD_SDL_AUDIOCVT>(block.bytes);
  EXPECT_EQ(cvt->len_ratio(), 4.25);
  EXPECT_EQ(cvt->len_mult(), 4);
  EXPECT_EQ(cvt->buf()->c_pointer(), reinterpret_cast<void*>(0x0BADF00D));
}

// ---------------------------------------------------------------------------------------
// Address fields

enum class AddressKind { routine, untyped, bytes, record };

// One row shape for all address fields: the getter's typed Ref is widened to Ref<NX_POINTER>,
// which lets different pointer classes share one table. The exact class is then checked at compile
// time in the macro and at run time through the type member.
struct AddressCase {
  const char* name;
  int32_t offset;
  AddressKind kind;
  const TypeInfo* type;                                            // the class of the getter's objects
  int32_t element_size;                                            // of a record-address getter: the record's size
  std::function<Ref<NX_POINTER>(void* block)> get;                 // empty without getter
  std::function<void(void* block, const Ref<NX_POINTER>& p)> set;  // empty without setter
};

// Every class that is not one of the three named here counts as a record address. Another plain
// pointer class used in the table would need its own branch, or the getter test would compare its
// element_size with 0.
template <class P>
constexpr AddressKind kind_of() {
  if constexpr (std::is_same_v<P, NX_ROUTINE>) return AddressKind::routine;
  if constexpr (std::is_same_v<P, NX_VOID_POINTER>) return AddressKind::untyped;
  if constexpr (std::is_same_v<P, NX_NATURAL_8_POINTER>) return AddressKind::bytes;
  return AddressKind::record;
}

// The 0 is a placeholder for classes that point to no record; the getter test looks at
// element_size only in rows of kind record.
template <class P>
struct RecordSize : std::integral_constant<int32_t, 0> {};
// Takes the record class out of the pointer class and uses its c_size, so the expected element
// size follows the record's own constant.
template <class R>
struct RecordSize<NX_CLASS_POINTER<R>> : std::integral_constant<int32_t, R::c_size> {};

// A getter answering Ref<CLASS>, with or without its setter (whose parameter is an
// NX_ROUTINE for a function address and any pointer object otherwise).
#define ADDRESS_GETTER(R, FIELD, OFFSET, CLASS)                                                   \
  AddressCase {                                                                                   \
#R "." #FIELD, OFFSET, kind_of<CLASS>(), &CLASS::static_type(), RecordSize<CLASS>::value,       \
        [](void* b) -> Ref<NX_POINTER> {                                                            \
          static_assert(std::is_same_v<decltype(std::declval<R&>().FIELD()), Ref<CLASS>>);          \
          return view_of<R>(b)->FIELD();                                                            \
        },                                                                                          \
        nullptr \
  }

// The row's setter takes the general Ref<NX_POINTER> and casts it down to the real parameter type.
// For a function address that is NX_ROUTINE, so the caller has to pass an object that really is
// one, which pointer_for sees to.
#define ADDRESS_FIELD(R, FIELD, OFFSET, CLASS)                                                       \
  [] {                                                                                               \
    AddressCase c = ADDRESS_GETTER(R, FIELD, OFFSET, CLASS);                                         \
    using Parameter = std::conditional_t<std::is_same_v<CLASS, NX_ROUTINE>, NX_ROUTINE, NX_POINTER>; \
    static_assert(std::is_same_v<decltype(&R::set_##FIELD), void (R::*)(const Ref<Parameter>&)>);    \
    c.set = [](void* b, const Ref<NX_POINTER>& p) {                                                  \
      view_of<R>(b)->set_##FIELD(runtime::ref_static_cast<Parameter>(p));                            \
    };                                                                                               \
    return c;                                                                                        \
  }()

// Offset 0 of PD_DATA appears twice because wave_stream and mp3_decoder occupy the same bytes. The
// thirteen routine entries of PD_SMPEG_LOADER run without a gap from 8 to 56, entry n at 8 + 4n,
// which makes the table 60 bytes long.
std::vector<AddressCase> address_cases() {
  return {
      ADDRESS_FIELD(SD_SDL_AUDIOSPEC, callback, 16, NX_ROUTINE),
      ADDRESS_FIELD(SD_SDL_AUDIOSPEC, userdata, 20, NX_VOID_POINTER),
      ADDRESS_FIELD(SD_SDL_AUDIOCVT, buf, 16, NX_NATURAL_8_POINTER),
      ADDRESS_GETTER(SD_SDL_RWOPS, seek, 0, NX_ROUTINE),
      ADDRESS_GETTER(SD_SDL_RWOPS, read, 4, NX_ROUTINE),
      ADDRESS_GETTER(SD_SDL_RWOPS, close, 12, NX_ROUTINE),
      ADDRESS_FIELD(PD_DATA, wave_stream, 0, NX_CLASS_POINTER<PD_WAVSTREAM>),
      ADDRESS_FIELD(PD_DATA, mp3_decoder, 0, NX_VOID_POINTER),
      ADDRESS_FIELD(PD_CAD_CHANNEL, chunk, 0, NX_CLASS_POINTER<PD_CAD_CHUNK>),
      ADDRESS_FIELD(PD_CAD_CHANNEL, samples, 12, NX_NATURAL_8_POINTER),
      ADDRESS_FIELD(PD_CAD_CHANNEL, effects, 56, NX_CLASS_POINTER<PD_CAD_EFFECTINFO>),
      ADDRESS_GETTER(PD_CAD_CHUNK, sample_buffer, 4, NX_NATURAL_8_POINTER),
      ADDRESS_GETTER(PD_CAD_EFFECTINFO, effect_function, 0, NX_ROUTINE),
      ADDRESS_GETTER(PD_CAD_EFFECTINFO, done_function, 4, NX_ROUTINE),
      ADDRESS_GETTER(PD_CAD_EFFECTINFO, user_data, 8, NX_VOID_POINTER),
      ADDRESS_GETTER(PD_CAD_EFFECTINFO, next_effect, 12, NX_CLASS_POINTER<PD_CAD_EFFECTINFO>),
      ADDRESS_FIELD(PD_WAVSTREAM, rw, 0, NX_CLASS_POINTER<SD_SDL_RWOPS>),
      ADDRESS_FIELD(PD_CHUNK, chunk_data, 8, NX_NATURAL_8_POINTER),
      ADDRESS_FIELD(PD_SMPEG_LOADER, module_handle, 4, NX_VOID_POINTER),
      ADDRESS_FIELD(PD_SMPEG_LOADER, actualspec_entry, 8, NX_ROUTINE),
      ADDRESS_FIELD(PD_SMPEG_LOADER, delete_entry, 12, NX_ROUTINE),
      ADDRESS_FIELD(PD_SMPEG_LOADER, enableaudio_entry, 16, NX_ROUTINE),
      ADDRESS_FIELD(PD_SMPEG_LOADER, enablevideo_entry, 20, NX_ROUTINE),
      ADDRESS_FIELD(PD_SMPEG_LOADER, new_rwops_entry, 24, NX_ROUTINE),
      ADDRESS_FIELD(PD_SMPEG_LOADER, play_entry, 28, NX_ROUTINE),
      ADDRESS_FIELD(PD_SMPEG_LOADER, playaudio_entry, 32, NX_ROUTINE),
      ADDRESS_FIELD(PD_SMPEG_LOADER, rewind_entry, 36, NX_ROUTINE),
      ADDRESS_FIELD(PD_SMPEG_LOADER, setvolume_entry, 40, NX_ROUTINE),
      ADDRESS_FIELD(PD_SMPEG_LOADER, skip_entry, 44, NX_ROUTINE),
      ADDRESS_FIELD(PD_SMPEG_LOADER, status_entry, 48, NX_ROUTINE),
      ADDRESS_FIELD(PD_SMPEG_LOADER, stop_entry, 52, NX_ROUTINE),
      ADDRESS_FIELD(PD_SMPEG_LOADER, wantedspec_entry, 56, NX_ROUTINE),
  };
}

#undef ADDRESS_FIELD
#undef ADDRESS_GETTER

// A pointer object of the class the case's setter takes.
Ref<NX_POINTER> pointer_for(const AddressCase& c, void* address) {
  if (c.kind == AddressKind::routine) return pointer_from<NX_ROUTINE>(address);
  // Serves every other kind, since those setters take NX_POINTER and need no particular class.
  return pointer_from<NX_VOID_POINTER>(address);
}

// The table tests store and compare this address but never read through it. It is const and not
// constexpr because a reinterpret_cast is not allowed in a constant expression.
void* const some_address = reinterpret_cast<void*>(0x8765F00C);

TEST(AddressField, GetterMakesANewObjectOfItsClassOnEveryCall) {
  for (const AddressCase& c : address_cases()) {
    // The cast gives both list elements the type void*; a bare nullptr has a type of its own and
    // the element type could not be deduced.
    for (void* address : {some_address, static_cast<void*>(nullptr)}) {
      Block block;
      std::memcpy(block.bytes + c.offset, &address, sizeof address);
      Ref<NX_POINTER> first = c.get(block.bytes);
      Ref<NX_POINTER> second = c.get(block.bytes);
      ASSERT_TRUE(first && second) << c.name;  // also over null: the object's address is null
      // Both objects hold the same address, so this comparison is about object identity: the
      // getter may not hand out a kept object, unlike the nested views tested further down.
      EXPECT_FALSE(first == second) << c.name;
      EXPECT_EQ(&first->dynamic_type(), c.type) << c.name;
      EXPECT_EQ(first->c_pointer(), address) << c.name;
      EXPECT_EQ(first->is_null(), address == nullptr) << c.name;
      // A routine object made from a bare address has no routine attached, so routine() is null
      // even where c_pointer() is not. Record rows check their element size and then fall through
      // to the extent check that they share with the untyped and byte pointers.
      switch (c.kind) {
        case AddressKind::routine:
          EXPECT_EQ(runtime::ref_static_cast<NX_ROUTINE>(first)->routine(), nullptr) << c.name;
          break;
        case AddressKind::record: EXPECT_EQ(first->element_size(), c.element_size) << c.name; [[fallthrough]];
        case AddressKind::untyped:
        case AddressKind::bytes: EXPECT_EQ(first->byte_count(), unknown_extent) << c.name; break;
      }
      // The 4 holds where an address takes four bytes. With wider pointers the memcpy above would
      // itself change bytes past the field and this check would fail.
      block.expect_untouched_outside(c.offset, 4, c.name);
    }
  }
}

// The three steps share one block on purpose: each starts from the word that the step before it
// left behind.
TEST(AddressField, SetterStoresTheObjectsAddressAndRefusesAMissingObject) {
  for (const AddressCase& c : address_cases()) {
    if (!c.set) continue;
    Block block;
    c.set(block.bytes, pointer_for(c, some_address));
    EXPECT_EQ(block.word_at(c.offset), reinterpret_cast<uintptr_t>(some_address)) << c.name;
    block.expect_untouched_outside(c.offset, 4, c.name);

    // The address stored just before serves as the witness: the exception has to come before any
    // write, so the word must still read 0x8765F00C afterwards.
    EXPECT_THROW(c.set(block.bytes, nullptr), NullReferenceException) << c.name;
    EXPECT_EQ(block.word_at(c.offset), reinterpret_cast<uintptr_t>(some_address)) << c.name << " kept";

    c.set(block.bytes, pointer_for(c, nullptr));  // an object over null stores null
    EXPECT_EQ(block.word_at(c.offset), 0u) << c.name;
    block.expect_untouched_outside(c.offset, 4, c.name);
  }
}

TEST(AddressField, AnyPointerObjectServesAnAddressSetter) {
  Block block;
  auto channel = view_of<PD_CAD_CHANNEL>(block.bytes);
  alignas(4) unsigned char chunk[16] = {};
  // The table rows pass NX_VOID_POINTER objects to these setters. Here the typed classes go in,
  // and only the address they hold should matter.
  channel->set_chunk(pointer_from<NX_CLASS_POINTER<PD_CAD_CHUNK>>(chunk));
  EXPECT_EQ(channel->chunk()->c_pointer(), chunk);
  channel->set_samples(pointer_from<NX_NATURAL_8_POINTER>(chunk + 4));
  EXPECT_EQ(channel->samples()->c_pointer(), chunk + 4);
}

TEST(AddressField, DecoderMembersShareTheirFourBytes) {
  Block block;
  auto data = view_of<PD_DATA>(block.bytes);
  // The address goes in through one member and comes out through the other, then the same in the
  // opposite direction. Only the class of the returned pointer object differs between the two
  // getters.
  data->set_mp3_decoder(pointer_from<NX_VOID_POINTER>(some_address));
  EXPECT_EQ(data->wave_stream()->c_pointer(), some_address);
  data->set_wave_stream(pointer_from<NX_CLASS_POINTER<PD_WAVSTREAM>>(block.bytes + 8));
  EXPECT_EQ(data->mp3_decoder()->c_pointer(), block.bytes + 8);
}

TEST(AddressField, RecordAddressOfTheStreamReachesItsRecord) {
  Block block;
  alignas(4) unsigned char rwops[32] = {};
  auto stream = view_of<PD_WAVSTREAM>(block.bytes);
  // Without this the filler would be read as the address 0xEEEEEEEE, which is not null.
  std::memset(block.bytes, 0, 4);
  EXPECT_TRUE(stream->rw()->is_null());  // nothing fails over null
  stream->set_rw(pointer_from<NX_VOID_POINTER>(rwops));
  // item() turns the stored address into a record object over that memory. The record does not own
  // it, so dropping the record leaves the local array alone.
  Ref<SD_SDL_RWOPS> record = stream->rw()->item();
  EXPECT_EQ(record->internal_c_pointer(), rwops);
  EXPECT_FALSE(record->is_allocated_memory());
}

// ---------------------------------------------------------------------------------------
// Nested views

TEST(NestedView, MusicKeepsOneDataViewOverItsBlock) {
  Block block;
  auto music = view_of<PD_CAD_MUSIC>(block.bytes);
  // The first call makes the view and later calls return the same object, so callers may hold on
  // to it. It starts at 4, right after the four bytes of music_type.
  Ref<PD_DATA> data = music->data();
  EXPECT_TRUE(data == music->data());
  EXPECT_EQ(data->internal_c_pointer(), block.bytes + 4);
  EXPECT_FALSE(data->is_allocated_memory());

  // Another record over the same block has its own view of the same bytes.
  auto other = view_of<PD_CAD_MUSIC>(block.bytes);
  EXPECT_FALSE(other->data() == data);
  EXPECT_EQ(other->data()->internal_c_pointer(), block.bytes + 4);
  // Written through the second record's view and read through the first one's: the views are
  // separate objects, but neither keeps a copy of the bytes.
  other->data()->set_mp3_decoder(pointer_from<NX_VOID_POINTER>(some_address));
  EXPECT_EQ(data->mp3_decoder()->c_pointer(), some_address);
  block.expect_untouched_outside(4, 4, "data");
}

TEST(NestedView, StreamConversionSitsAtSixteen) {
  Block block;
  auto stream = view_of<PD_WAVSTREAM>(block.bytes);
  Ref<SD_SDL_AUDIOCVT> cvt = stream->cvt();
  EXPECT_TRUE(cvt == stream->cvt());
  EXPECT_EQ(cvt->internal_c_pointer(), block.bytes + 16);
  // len is at 20 within the conversion record, so within the stream it lands at 16 + 20 = 36. The
  // word planted below at 16 + 28 = 44 checks the same shift in the reading direction.
  cvt->set_len(0x01020304);
  EXPECT_EQ(block.word_at(36), 0x01020304u);
  block.put_word(16 + 28, 3);
  EXPECT_EQ(cvt->len_mult(), 3);
  block.expect_untouched_outside(36, 4 + 8, "cvt");  // len, and len_mult written above
}

// Each operation that gives a record another block; the record's kept view follows it.
struct BlockChange {
  const char* name;
  // Called on a record that already keeps a view over its first block. It must leave the record
  // with a block, as the test goes on to write through the new view.
  std::function<void(PD_CAD_MUSIC& music, void* other_block)> change;
};

// Two rows call data() between their steps so that a view exists before the last change: "make
// again" keeps one over a block the record made itself, and "first c_pointer" keeps one over null
// before c_pointer() supplies a block. Without those calls there would be no outdated view to
// replace.
const std::vector<BlockChange> block_changes = {
    {"make", [](PD_CAD_MUSIC& m, void*) { m.make(); }},
    {"make again", [](PD_CAD_MUSIC& m, void*) { m.make(), (void)m.data(), m.make(); }},
    {"make_from_pointer", [](PD_CAD_MUSIC& m, void* other) { m.make_from_pointer(other); }},
    {"copy", [](PD_CAD_MUSIC& m, void* other) { m.copy(*view_of<PD_CAD_MUSIC>(other)); }},
    {"first c_pointer", [](PD_CAD_MUSIC& m, void*) { m.make_from_pointer(nullptr), (void)m.data(), m.c_pointer(); }},
};

TEST(NestedView, FollowsTheRecordToEveryNewBlock) {
  // Taken before any record exists and compared once all of them are gone, so a block that a
  // change allocated and nobody released shows as a difference.
  const int32_t before = live_native_blocks();
  for (const BlockChange& c : block_changes) {
    Block first;
    Block other;
    auto music = make_ref<PD_CAD_MUSIC>();
    music->make_from_pointer(first.bytes);
    (void)music->data();
    c.change(*music, other.bytes);
    ASSERT_NE(music->internal_c_pointer(), nullptr) << c.name;
    Ref<PD_DATA> data = music->data();
    EXPECT_EQ(data->internal_c_pointer(), offset_address(music->internal_c_pointer(), 4)) << c.name;
    EXPECT_TRUE(data == music->data()) << c.name;                        // kept again for the new block
    data->set_mp3_decoder(pointer_from<NX_VOID_POINTER>(some_address));  // in the live block
    // A view still tied to the old block would have put some_address at bytes 4 to 7 of first. A
    // fresh Block supplies the filler to compare with.
    EXPECT_EQ(std::memcmp(first.bytes + 4, Block().bytes, 4), 0) << c.name << ": old block written";
  }
  EXPECT_EQ(live_native_blocks(), before);
}

TEST(NestedView, ADuplicateMakesItsOwnView) {
  auto source = make_ref<PD_WAVSTREAM>();
  source->make();
  Ref<SD_SDL_AUDIOCVT> kept = source->cvt();

  // A member-wise duplicate views the source's block but not through the source's view.
  auto twin = make_ref<PD_WAVSTREAM>(*source);
  // Copying the record object must not copy the kept view along with the block address: twin makes
  // a second view, which lands on the same address because both records share one block.
  EXPECT_FALSE(twin->cvt() == kept);
  EXPECT_EQ(twin->cvt()->internal_c_pointer(), kept->internal_c_pointer());

  Ref<PD_WAVSTREAM> duplicate = source->duplicate();
  EXPECT_FALSE(duplicate->cvt() == kept);
  // The view is measured from the duplicate's own block address, so one that still pointed into
  // the source's block would fail here.
  EXPECT_EQ(duplicate->cvt()->internal_c_pointer(), offset_address(duplicate->internal_c_pointer(), 16));
  EXPECT_TRUE(source->cvt() == kept);
}

TEST(NestedView, AFailureToMakeTheViewIsRaisedAgainWithoutASecondAttempt) {
  // get() receives the block's address and a function that makes the view. It calls the function
  // only when it has no outcome for that address yet, and a thrown exception counts as an outcome.
  NestedView<PD_DATA> view;
  int attempts = 0;
  // The return type is spelled out because the body only throws; it would otherwise be deduced as
  // void.
  auto failing = [&]() -> Ref<PD_DATA> {
    ++attempts;
    throw runtime::Exception("No more memory");
  };
  Block block;
  for (int i = 0; i < 3; ++i) {
    try {
      view.get(block.bytes, failing);
      // Reached only if get() returns normally, so a swallowed exception fails the test in
      // whichever of the three rounds it happens.
      ADD_FAILURE() << "nothing raised";
    } catch (const runtime::Exception& e) {
      EXPECT_EQ(e.message(), "No more memory");
    }
  }
  EXPECT_EQ(attempts, 1);
  // A new block is a new member: its view is made afresh.
  Block other;
  // Both blocks are alive at this point, so their addresses differ and the failure remembered for
  // the first one does not apply.
  auto made = view.get(other.bytes, [&] { return view_of<PD_DATA>(other.bytes); });
  EXPECT_EQ(made->internal_c_pointer(), other.bytes);
}

// ---------------------------------------------------------------------------------------
// The MP3 entry table from its initializer

using EntryGetter = Ref<NX_ROUTINE> (PD_SMPEG_LOADER::*)() const;
// The order is that of the fields from offset 8 upwards and of the routines in the initializer.
// ItemsFillTheFieldsInOrder counts along with it, so an entry moved here breaks that test.
const EntryGetter entry_getters[] = {
    &PD_SMPEG_LOADER::actualspec_entry,  &PD_SMPEG_LOADER::delete_entry,    &PD_SMPEG_LOADER::enableaudio_entry,
    &PD_SMPEG_LOADER::enablevideo_entry, &PD_SMPEG_LOADER::new_rwops_entry, &PD_SMPEG_LOADER::play_entry,
    &PD_SMPEG_LOADER::playaudio_entry,   &PD_SMPEG_LOADER::rewind_entry,    &PD_SMPEG_LOADER::setvolume_entry,
    &PD_SMPEG_LOADER::skip_entry,        &PD_SMPEG_LOADER::status_entry,    &PD_SMPEG_LOADER::stop_entry,
    &PD_SMPEG_LOADER::wantedspec_entry,
};

// Address 0 gives an existing object over null, which is not the same as a null Ref; the
// initializer accepts the first and refuses the second.
Ref<NX_ROUTINE> routine_at(uintptr_t address) { return pointer_from<NX_ROUTINE>(reinterpret_cast<void*>(address)); }

// An initializer with the count, a handle and entries at base + 4 * i (0 for all null).
Ref<Tuple> initializer(int32_t count, uintptr_t base) {
  // With base 0x10000, e(3) is 0x1000C. A base of 0 needs its own branch, because adding 4 * i
  // would otherwise make every entry but the first non-null.
  auto e = [&](int i) { return base ? routine_at(base + 4u * static_cast<uintptr_t>(i)) : routine_at(0); };
  return Tuple::of(count, Ref<NX_POINTER>(pointer_from<NX_VOID_POINTER>(reinterpret_cast<void*>(base))), e(0), e(1),
                   e(2), e(3), e(4), e(5), e(6), e(7), e(8), e(9), e(10), e(11), e(12));
}

TEST(EntryTable, TheEngineInitializerGivesAnOwnedTableOfZeros) {
  const int32_t before = live_native_blocks();
  {
    auto table = make_ref<PD_SMPEG_LOADER>();
    // Even with nothing but zeros to store, the table takes a native block of its own, which the
    // count of live blocks shows.
    table->make_from_initializer(initializer(0, 0));
    EXPECT_TRUE(table->is_allocated_memory());
    EXPECT_EQ(live_native_blocks(), before + 1);
    EXPECT_EQ(table->load_count(), 0);
    EXPECT_TRUE(table->module_handle()->is_null());
    for (EntryGetter get : entry_getters) {
      Ref<NX_ROUTINE> entry = (table.get()->*get)();
      ASSERT_TRUE(entry);
      EXPECT_TRUE(entry->is_null());
    }
    const auto* bytes = static_cast<const unsigned char*>(table->internal_c_pointer());
    // The 60 bytes are the count, the handle and thirteen entries of four bytes each, so no part
    // of the new block may be left unset.
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 60), std::vector<unsigned char>(60, 0));
  }
  // The inner scope has ended and the table with it, so its block must have been released.
  EXPECT_EQ(live_native_blocks(), before);
}

TEST(EntryTable, ItemsFillTheFieldsInOrder) {
  auto table = make_ref<PD_SMPEG_LOADER>();
  table->make_from_initializer(initializer(7, 0x10000));
  EXPECT_EQ(table->load_count(), 7);
  EXPECT_EQ(table->module_handle()->c_pointer(), reinterpret_cast<void*>(0x10000));
  // Entry n sits at 0x10000 + 4n: the nth item of the initializer.
  std::uintptr_t expected = 0x10000;
  // Every entry has a different address, so two fields filled in the wrong order cannot pass:
  // setvolume_entry, entry 8, must read 0x10020.
  for (EntryGetter get : entry_getters) {
    const void* address = (table.get()->*get)()->c_pointer();
    EXPECT_EQ(address, reinterpret_cast<const void*>(expected)) << "entry " << (expected - 0x10000) / 4;
    expected += 4;
  }
}

TEST(EntryTable, AnInitializerOfTheWrongShapeIsRefused) {
  auto table = make_ref<PD_SMPEG_LOADER>();
  EXPECT_THROW(table->make_from_initializer(nullptr), NullReferenceException);
  test_support::expect_refused([&] { table->make_from_initializer(Tuple::of(int32_t(0))); },
                               "PD_SMPEG_LOADER has 15 initializer items, not 1.");
  // Starts from a complete initializer, so each of the next two calls can fail only because of
  // item 5.
  Ref<Tuple> items = initializer(0, 0);
  items->item(5).reference = nullptr;  // a missing routine object
  EXPECT_THROW(table->make_from_initializer(items), NullReferenceException);
  // The item is a reference again, but to a record where a routine belongs. Filling the gap with
  // just any object is not enough: its class is checked, and the message names both the item and
  // the class found.
  items->item(5).reference = make_ref<PD_DATA>();
  test_support::expect_refused([&] { table->make_from_initializer(items); },
                               "Initializer item 5 of PD_SMPEG_LOADER is a PD_DATA.");
}

}  // namespace
}  // namespace cadenza::bindings
