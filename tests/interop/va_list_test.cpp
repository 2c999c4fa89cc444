// Variadic argument lists: lists that wrap a native va_list, lists built from argument
// values and laid out in a native block (widths, offsets, contents, refusals), and the
// pointer and array classes whose slots hold va_list values.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "interop/nx_va_list.h"
#include "interop/nx_void_pointer.h"
#include "interop/real_96.h"
#include "runtime/native_heap.h"
#include "runtime/tuple.h"

namespace cadenza::interop {
namespace {

using runtime::Tuple;

Ref<NX_VA_LIST> from_values(Ref<Tuple> args, int32_t va_start_index) {
  auto list = runtime::make_ref<NX_VA_LIST>();
  list->make_from_values(std::move(args), va_start_index);
  return list;
}

template <class T>
T read_at(const void* block, int32_t offset) {
  T v;
  std::memcpy(&v, static_cast<const unsigned char*>(block) + offset, sizeof v);
  return v;
}

// ---------------------------------------------------------------------------------------
// Lists that wrap a native address.

TEST(VaList, MadeFromAVariableAnswersTheAddressStoredThere) {
  alignas(4) unsigned char area[16] = {};
  void* variable = area + 4;  // a va_list variable: an address into an argument area
  auto list = runtime::make_ref<NX_VA_LIST>();
  list->make_from_pointer(&variable);
  EXPECT_EQ(list->current_va_list(), static_cast<void*>(area + 4));
  EXPECT_EQ(list->direct_c_pointer(), static_cast<void*>(area + 4));
  EXPECT_EQ(list->indirect_c_pointer(), static_cast<void*>(&variable));
  EXPECT_FALSE(list->args());

  // The value was read when the list was made; the variable may move on afterwards.
  variable = area + 8;
  EXPECT_EQ(list->current_va_list(), static_cast<void*>(area + 4));
}

TEST(VaList, SetDirectCPointerWrapsTheValueItself) {
  alignas(4) unsigned char area[8] = {};
  const int32_t live = runtime::live_native_blocks();
  auto list = runtime::make_ref<NX_VA_LIST>();
  list->set_direct_c_pointer(area);
  EXPECT_EQ(list->current_va_list(), static_cast<void*>(area));
  EXPECT_EQ(list->indirect_c_pointer(), nullptr);
  list = nullptr;  // it owns nothing
  EXPECT_EQ(runtime::live_native_blocks(), live);
}

// ---------------------------------------------------------------------------------------
// Lists built from values.

TEST(VaListFromValues, ArgumentsFollowOneAnotherInTheirOwnWidths) {
  const int32_t live = runtime::live_native_blocks();
  {
    auto list = from_values(Tuple::of(int8_t{-5}, int32_t{0x12345678}, 2.5), 1);
    EXPECT_EQ(list->byte_offset(), (std::vector<int32_t>{0, 1, 5, 13}));
    void* block = list->va_list();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(runtime::live_native_blocks(), live + 1);
    EXPECT_EQ(read_at<int8_t>(block, 0), -5);
    EXPECT_EQ(read_at<int32_t>(block, 1), 0x12345678);
    EXPECT_EQ(read_at<double>(block, 5), 2.5);
    // Native code reads from the first variadic argument; the block is made once.
    EXPECT_EQ(list->current_va_list(), block);
    EXPECT_EQ(list->va_list(), block);
    EXPECT_EQ(runtime::live_native_blocks(), live + 1);
  }
  // Native code may still hold the block: it stays for the run.
  EXPECT_EQ(runtime::live_native_blocks(), live + 1);
}

// A list stored into native memory is read there by native code after the list object has
// gone: its block outlives it.
TEST(VaListFromValues, TheBlockOutlivesTheListForNativeCodeThatStoredIt) {
  void* slot = nullptr;
  {
    auto list = from_values(Tuple::of(int32_t{0}, int32_t{-42}, int32_t{7}), 2);
    pointer_from<NX_VA_LIST_POINTER>(&slot)->set_item(list);
    EXPECT_EQ(slot, list->va_list());
  }
  va_list held;
  std::memcpy(&held, &slot, sizeof slot);  // a va_list is an address on this target
  char text[32];
  EXPECT_EQ(vsnprintf(text, sizeof text, "%d %d", held), 5);
  EXPECT_STREQ(text, "-42 7");
}

TEST(VaListFromValues, FixedArgumentsBeforeTheStartIndexTakeNoPlace) {
  auto list = from_values(Tuple::of(int64_t{-1}, uint16_t{0xBEEF}, 1.5f), 2);
  EXPECT_EQ(list->va_start_index(), 2);
  EXPECT_EQ(list->byte_offset(), (std::vector<int32_t>{0, 2, 6}));
  void* block = list->va_list();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(read_at<uint16_t>(block, 0), 0xBEEF);
  EXPECT_EQ(read_at<float>(block, 2), 1.5f);  // a REAL_32 stays a 4-byte float
  EXPECT_EQ(list->current_va_list(), block);
}

TEST(VaListFromValues, EveryItemKindHasItsWidthAndIsWrittenAtItsOffset) {
  alignas(4) unsigned char target[4] = {};
  auto pointer = pointer_from<NX_VOID_POINTER>(target);
  auto extended = REAL_96::from(-3.25L);
  auto list = from_values(
      Tuple::of(int8_t{-8}, uint8_t{0xF8}, int16_t{-1600}, uint16_t{0xF160}, int32_t{-320000}, uint32_t{0xFFFB1E00u},
                0.75f, int64_t{-64000000000LL}, uint64_t{0xFFFFFFF1ABCDEF12ull}, -6.5, pointer, extended),
      1);
  const std::vector<int32_t> expected{0, 1, 2, 4, 6, 10, 14, 18, 26, 34, 42, 46, 58};
  ASSERT_EQ(list->byte_offset(), expected);

  void* block = list->va_list();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(read_at<int8_t>(block, 0), -8);
  EXPECT_EQ(read_at<uint8_t>(block, 1), 0xF8);
  EXPECT_EQ(read_at<int16_t>(block, 2), -1600);
  EXPECT_EQ(read_at<uint16_t>(block, 4), 0xF160);
  EXPECT_EQ(read_at<int32_t>(block, 6), -320000);
  EXPECT_EQ(read_at<uint32_t>(block, 10), 0xFFFB1E00u);
  EXPECT_EQ(read_at<float>(block, 14), 0.75f);
  EXPECT_EQ(read_at<int64_t>(block, 18), -64000000000LL);
  EXPECT_EQ(read_at<uint64_t>(block, 26), 0xFFFFFFF1ABCDEF12ull);
  EXPECT_EQ(read_at<double>(block, 34), -6.5);
  EXPECT_EQ(read_at<void*>(block, 42), static_cast<void*>(target));
  EXPECT_EQ(std::memcmp(static_cast<unsigned char*>(block) + 46, extended->item_address(), 12), 0);
  EXPECT_EQ(read_at<long double>(block, 46), -3.25L);
}

TEST(VaListFromValues, NoVariadicItemsGiveOneOffsetAndNoBlock) {
  const int32_t live = runtime::live_native_blocks();
  const struct {
    const char* label;
    Ref<Tuple> args;
    int32_t va_start_index;
  } cases[] = {
      {"fixed arguments only", Tuple::of(int32_t{1}, 2.0), 3},
      {"no arguments at all", Tuple::of(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto list = from_values(c.args, c.va_start_index);
    EXPECT_EQ(list->byte_offset(), std::vector<int32_t>{0});
    EXPECT_EQ(list->va_list(), nullptr);
    EXPECT_EQ(list->current_va_list(), nullptr);
  }
  EXPECT_EQ(runtime::live_native_blocks(), live);
}

TEST(VaListFromValues, LaterChangesToTheArgumentsDoNotChangeTheLayout) {
  auto args = Tuple::of(int32_t{7}, int32_t{9});
  auto list = from_values(args, 1);
  void* block = list->va_list();
  args->item(1) = runtime::Value::of(int8_t{1});
  args->item(2).set(int32_t{11});
  EXPECT_EQ(list->byte_offset(), (std::vector<int32_t>{0, 4, 8}));
  EXPECT_EQ(list->va_list(), block);
  EXPECT_EQ(read_at<int32_t>(block, 0), 7);
  EXPECT_EQ(read_at<int32_t>(block, 4), 9);
}

// Runs `call` and answers the message of the general exception it raised.
std::string message_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const runtime::UnmatchedBranchException&) {
    return "(unmatched branch)";
  } catch (const runtime::Exception& e) {
    return e.message();
  }
  return "(nothing raised)";
}

TEST(VaListFromValues, AnUnsupportedReferenceIsRefusedOnFirstAndEveryLaterUse) {
  const int32_t live = runtime::live_native_blocks();
  const struct {
    const char* label;
    Ref<Tuple> args;
  } cases[] = {
      {"a tuple", Tuple::of(int32_t{1}, Tuple::of(int32_t{2}))},
      {"a null pointer reference", Tuple::of(int32_t{1}, Ref<NX_VOID_POINTER>())},
      {"a plain object", Tuple::of(int32_t{1}, runtime::make_ref<Object>())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // First used through each of the three queries; the stored failure answers every later use.
    const std::function<void(NX_VA_LIST&)> first_uses[] = {
        [](NX_VA_LIST& l) { l.byte_offset(); },
        [](NX_VA_LIST& l) { l.va_list(); },
        [](NX_VA_LIST& l) { l.current_va_list(); },
    };
    for (const auto& first_use : first_uses) {
      auto list = from_values(c.args, 1);
      EXPECT_EQ(message_of([&] { first_use(*list); }), "NX_VA_LIST.byte_offset");
      EXPECT_EQ(message_of([&] { list->byte_offset(); }), "NX_VA_LIST.byte_offset");
      EXPECT_EQ(message_of([&] { list->va_list(); }), "NX_VA_LIST.byte_offset");
      EXPECT_EQ(message_of([&] { list->current_va_list(); }), "NX_VA_LIST.byte_offset");
    }
  }
  EXPECT_EQ(runtime::live_native_blocks(), live);  // no block was made
}

TEST(VaListFromValues, ItemKindsWithoutAWidthRaiseTheUnmatchedBranchException) {
  const struct {
    const char* label;
    Ref<Tuple> args;
  } cases[] = {
      {"BOOLEAN", Tuple::of(int32_t{1}, true)},
      {"CHARACTER_8", Tuple::of('x')},
      {"CHARACTER_32", Tuple::of(char32_t{0x263A})},
      {"POINTER", Tuple::of(static_cast<void*>(nullptr))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto list = from_values(c.args, 1);
    EXPECT_THROW(list->byte_offset(), runtime::UnmatchedBranchException);
    EXPECT_THROW(list->byte_offset(), runtime::UnmatchedBranchException);
    EXPECT_THROW(list->current_va_list(), runtime::UnmatchedBranchException);
  }
  // A kind without a width among the fixed arguments is not looked at.
  auto list = from_values(Tuple::of(true, int32_t{3}), 2);
  EXPECT_EQ(list->byte_offset(), (std::vector<int32_t>{0, 4}));
}

// ---------------------------------------------------------------------------------------
// Slots of va_list values.

template <class Slots>
void check_slot_three(const Ref<Slots>& slots) {
  alignas(4) unsigned char area[8] = {};
  auto wrapped = runtime::make_ref<NX_VA_LIST>();
  wrapped->set_direct_c_pointer(area + 4);
  slots->set_i_th(wrapped, 3);

  void* stored[5];
  std::memcpy(stored, slots->c_pointer(), sizeof stored);
  EXPECT_EQ(stored[3], static_cast<void*>(area + 4));
  for (int i : {0, 1, 2, 4}) EXPECT_EQ(stored[i], nullptr) << "slot " << i;

  Ref<NX_VA_LIST> read = slots->i_th(3);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read == wrapped);
  EXPECT_EQ(read->direct_c_pointer(), static_cast<void*>(area + 4));
  EXPECT_EQ(read->indirect_c_pointer(), static_cast<void*>(static_cast<unsigned char*>(slots->c_pointer()) + 12));
  EXPECT_EQ(read->current_va_list(), static_cast<void*>(area + 4));

  // A list built from values is stored as the address of its first variadic argument.
  auto built = from_values(Tuple::of(int32_t{1}, int32_t{2}), 1);
  slots->set_item(built);
  EXPECT_EQ(slots->item()->direct_c_pointer(), built->va_list());

  EXPECT_THROW(slots->set_i_th(nullptr, 1), runtime::NullReferenceException);
  std::memcpy(stored, slots->c_pointer(), sizeof stored);
  EXPECT_EQ(stored[1], nullptr);
}

TEST(VaListSlots, PointerSlotThreeHoldsTheListValueAtByteTwelve) {
  void* slots[5] = {};
  check_slot_three(pointer_from<NX_VA_LIST_POINTER>(slots));
}

TEST(VaListSlots, ArraySlotThreeHoldsTheListValueAtByteTwelve) {
  auto slots = runtime::make_ref<NX_VA_LIST_ARRAY>();
  slots->make({5});
  EXPECT_EQ(slots->byte_count(), 20);
  check_slot_three(slots);
}

}  // namespace
}  // namespace cadenza::interop
