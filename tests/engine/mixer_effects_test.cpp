// Effect lists: removal by channel number, clearing with done functions, effects that run
// over a copy of a channel's samples or in place over the mixed buffer, closures of the
// system and native C functions alike, and the teardown of every list at the last close.

#include <string>
#include <utility>

#include "mixer_fixture.h"
#include "tests/support/failing_allocation.h"

extern "C" {
// Native effect and done functions: they log their calls through the user data.
struct NativeLog {
  // Shared by both native functions through the node's user data; tests create it with {} so the
  // counts start at zero.
  int32_t effect_calls;
  int32_t done_calls;
  int32_t last_channel;
};

// Works in place on length bytes, wrapping 255 to 0. user_data must point to a live NativeLog,
// since it is not checked.
static void native_add_one(int32_t channel, void* buffer, int32_t length, void* user_data) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (int32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] + 1);
  auto* log = static_cast<NativeLog*>(user_data);
  log->effect_calls++;
  log->last_channel = channel;
}

// Overwrites the same last_channel that the effect sets, so a test must check the effect's channel
// before it removes the list.
static void native_done(int32_t channel, void* user_data) {
  auto* log = static_cast<NativeLog*>(user_data);
  log->done_calls++;
  log->last_channel = channel;
}
}

namespace cadenza::test_support {
namespace {

using engine::EffectListAddress;

using Call = std::pair<int32_t, void*>;

class EffectTest : public MixerTest {
 protected:
  // Pausing first keeps SDL's thread out of the callback, so the tests can edit and run the lists
  // without taking the audio lock.
  void SetUp() override {
    MixerTest::SetUp();
    open_paused();
  }

  // The list address of a channel (-2: the post-mix list).
  Ref<EffectListAddress> list_of(int32_t number) {
    if (number == P_MIXER_STATIC::post_mix_channel) return mixer.post_effects()->item();
    auto* record = static_cast<unsigned char*>(channel(number)->c_pointer());
    // The list head lies 56 bytes into the channel record. The number is not range-checked here,
    // so apart from -2 it must be that of an existing channel.
    return pointer_from<EffectListAddress>(record + 56);
  }
  // Replaces the head without freeing what was there: set it only on an empty list, or the old
  // nodes leak.
  void set_head(int32_t number, void* node) { list_of(number)->set_item(address_of(node)); }
  void* head(int32_t number) { return list_of(number)->item()->c_pointer(); }

  // Filled by on_done in call order, so comparing it with a list checks order, channel and user
  // data together.
  std::vector<Call> done_calls;
  Ref<NX_ROUTINE> on_done = done_closure([this](int32_t c, void* data) { done_calls.emplace_back(c, data); });
};

TEST_F(EffectTest, RemovalNeedsTheNumberOfAChannelOrOfThePostMixList) {
  // The numbers just outside the valid ones: 8 follows the last channel, 7, while -3 and -1 lie on
  // either side of the post-mix number -2.
  for (int32_t number : {8, -3, -1, 100}) {
    SCOPED_TRACE(number);
    mixer.set_error_text("");
    EXPECT_EQ(mixer.unregister_channel_effects(number), 0);
    EXPECT_EQ(mixer.error_text(), "Invalid channel number");
  }
  // Only its address matters, as user data that can be told from null.
  int marker = 0;
  for (int32_t number : {-2, 0, 1, 2, 3, 4, 5, 6, 7}) {
    SCOPED_TRACE(number);
    done_calls.clear();
    // Three nodes, built from the inside out: a done function with &marker, no done function, then
    // a done function with null data. The middle one shows that a null function does not end the
    // walk.
    set_head(number,
             effect_node(nullptr, on_done->c_pointer(), &marker,
                         effect_node(nullptr, nullptr, nullptr, effect_node(nullptr, on_done->c_pointer(), nullptr))));
    EXPECT_EQ(mixer.unregister_channel_effects(number), 1);
    EXPECT_EQ(head(number), nullptr);
    // Every node's done function in list order; a null one is skipped.
    EXPECT_EQ(done_calls, (std::vector<Call>{{number, &marker}, {number, nullptr}}));
    EXPECT_EQ(mixer.unregister_channel_effects(number), 1);  // an empty list stays empty
  }
}

TEST_F(EffectTest, ClearingANullListAddressIsAnInternalError) {
  mixer.set_error_text("");
  EXPECT_EQ(mixer.clear_effect_list(4, pointer_from<EffectListAddress>(nullptr)), 0);
  EXPECT_EQ(mixer.error_text(), "Internal error");
}

TEST_F(EffectTest, AChannelsEffectsRunInOrderOverACopy) {
  std::vector<std::string> order;
  int first_data = 1;
  auto doubling = effect_closure([&](int32_t c, uint8_t* b, int32_t n, void* data) {
    order.push_back("double " + std::to_string(c) + " " + std::to_string(n) + (data == &first_data ? " data" : ""));
    for (int32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(b[i] * 2);
  });
  NativeLog log{};
  // The nodes hold bare addresses, so doubling, first_data and log must outlive the list, which is
  // emptied at the end of the test.
  set_head(6, effect_node(doubling->c_pointer(), nullptr, &first_data,
                          effect_node(nullptr, nullptr, nullptr,  // no effect function: skipped
                                      effect_node(reinterpret_cast<void*>(&native_add_one),
                                                  reinterpret_cast<void*>(&native_done), &log))));
  std::vector<uint8_t> samples{1, 2, 3, 4, 5};
  // Only 4 of the 5 samples are passed.
  auto result = mixer.apply_channel_effects(6, bytes_at(samples.data()), 4);
  ASSERT_NE(result->c_pointer(), samples.data());
  const auto* copy = static_cast<const uint8_t*>(result->c_pointer());
  // The order shows in the values: 1 becomes 1 * 2 + 1 = 3, whereas adding first would give (1 +
  // 1) * 2 = 4.
  EXPECT_EQ(std::vector<uint8_t>(copy, copy + 4), (std::vector<uint8_t>{3, 5, 7, 9}));  // doubled, then + 1
  EXPECT_EQ(samples, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(order, std::vector<std::string>{"double 6 4 data"});
  EXPECT_EQ(log.effect_calls, 1);
  EXPECT_EQ(log.last_channel, 6);
  // The copy belongs to the caller, who gives it back through the mixer's own free.
  mixer.free(result);

  EXPECT_EQ(mixer.unregister_channel_effects(6), 1);
  EXPECT_EQ(log.done_calls, 1);
}

TEST_F(EffectTest, PostMixEffectsWorkOnTheBufferItself) {
  NativeLog log{};
  set_head(-2, effect_node(reinterpret_cast<void*>(&native_add_one), nullptr, &log));
  std::vector<uint8_t> stream{10, 20, 30};
  auto result = mixer.apply_channel_effects(-2, bytes_at(stream.data()), 3);
  // The same address comes back, so there is no copy to free here, unlike for a channel with
  // effects.
  EXPECT_EQ(result->c_pointer(), stream.data());
  EXPECT_EQ(stream, (std::vector<uint8_t>{11, 21, 31}));
  EXPECT_EQ(log.last_channel, -2);
  mixer.unregister_channel_effects(-2);
}

TEST_F(EffectTest, WithoutEffectsOrWithoutACopyTheSamplesAreUsedAsTheyAre) {
  std::vector<uint8_t> samples{1, 2, 3};
  EXPECT_EQ(mixer.apply_channel_effects(1, bytes_at(samples.data()), 3)->c_pointer(), samples.data());
  EXPECT_EQ(mixer.apply_channel_effects(-2, bytes_at(samples.data()), 3)->c_pointer(), samples.data());

  NativeLog log{};
  set_head(1, effect_node(reinterpret_cast<void*>(&native_add_one), nullptr, &log));
  // Armed after the node is allocated and matched to the 3 bytes of the copy, so that the copy is
  // the allocation that fails.
  fail_next_malloc_of(3);
  EXPECT_EQ(mixer.apply_channel_effects(1, bytes_at(samples.data()), 3)->c_pointer(), samples.data());
  // Shows that the copy was really attempted; otherwise the unchanged address would prove nothing
  // about the failure.
  EXPECT_FALSE(malloc_failure_pending());
  EXPECT_EQ(log.effect_calls, 0);
  EXPECT_EQ(samples, (std::vector<uint8_t>{1, 2, 3}));
  mixer.unregister_channel_effects(1);
}

TEST_F(EffectTest, TheLastCloseTearsDownEveryList) {
  int data = 0;
  set_head(3, effect_node(nullptr, on_done->c_pointer(), &data, effect_node(nullptr, on_done->c_pointer(), nullptr)));
  set_head(7, effect_node(nullptr, on_done->c_pointer(), nullptr));
  set_head(-2, effect_node(nullptr, on_done->c_pointer(), &data));
  // The open count goes from 1 to 2, so the first close below only brings it back to 1 and must
  // leave the lists alone.
  ASSERT_EQ(mixer.open_audio_device(frequency, s16, stereo, frames), 0);  // counted only
  mixer.close_audio_device();
  EXPECT_TRUE(done_calls.empty());

  mixer.close_audio_device();
  // Channels come first in rising order, then the post-mix list, each list from its head on.
  EXPECT_EQ(done_calls, (std::vector<Call>{{3, &data}, {3, nullptr}, {7, nullptr}, {-2, &data}}));
  // The first item() gives the address of the list, the second the head stored there.
  EXPECT_EQ(mixer.post_effects()->item()->item()->c_pointer(), nullptr);
}

}  // namespace
}  // namespace cadenza::test_support
