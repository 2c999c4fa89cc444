// Channel volume and halting: stored and answered volumes, the average over all channels,
// channel numbers outside the table, what a halt resets and when it finishes a channel,
// and that a halt waits for SDL's audio lock while the callback does not.

#include <chrono>

#include "audio_lock_wait.h"
#include "mixer_fixture.h"

namespace cadenza::test_support {
namespace {

using namespace std::chrono_literals;

// Each test starts with the device already open, so the channel table exists and its eight records
// hold their initial values before a test writes to them.
class ChannelTest : public MixerTest {
 protected:
  void SetUp() override {
    MixerTest::SetUp();
    open_paused();
  }

  // Reads the records directly rather than through set_channel_volume, so the checks do not lean
  // on the method under test.
  std::vector<int32_t> volumes() {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < 8; ++i) v.push_back(channel(i)->volume());
    return v;
  }
  // Needs eight values, since the index is not checked. It stores them as given, without the cap
  // at 128.
  void set_volumes(const std::vector<int32_t>& v) {
    for (int32_t i = 0; i < 8; ++i) channel(i)->set_volume(v[static_cast<std::size_t>(i)]);
  }
};

TEST_F(ChannelTest, OneChannelsVolumeIsCappedAnsweredAndOnlyAskedForWhenNegative) {
  struct Case {
    int32_t before, asked, answer, after;
  };
  // The answer is the volume before the call, not the one stored: asking for 200 at 90 answers 90
  // and stores 128. Zero is a real volume and is stored, while a negative number leaves the record
  // alone.
  const Case cases[] = {{128, 200, 128, 128}, {90, 200, 90, 128}, {90, 40, 90, 40},
                        {90, 0, 90, 0},       {90, -1, 90, 90},   {90, -7, 90, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " asked " << c.asked);
    channel(3)->set_volume(c.before);
    EXPECT_EQ(mixer.set_channel_volume(3, c.asked), c.answer);
    EXPECT_EQ(channel(3)->volume(), c.after);
  }
}

TEST_F(ChannelTest, AllChannelsAnswerTheTruncatedAverageOfTheOldVolumes) {
  // Chosen so that truncating and rounding differ: 1.875 becomes 1, where rounding would give 2.
  set_volumes({1, 2, 2, 2, 2, 2, 2, 2});  // 15 / 8
  EXPECT_EQ(mixer.set_channel_volume(P_MIXER_STATIC::all_channels, -1), 1);
  EXPECT_EQ(volumes(), (std::vector<int32_t>{1, 2, 2, 2, 2, 2, 2, 2}));
  // The average is taken before the new volume is written, so this still answers 1 although every
  // channel now holds 128. The next call answers that 128.
  EXPECT_EQ(mixer.set_channel_volume(P_MIXER_STATIC::all_channels, 300), 1);
  EXPECT_EQ(volumes(), std::vector<int32_t>(8, 128));
  EXPECT_EQ(mixer.set_channel_volume(P_MIXER_STATIC::all_channels, 64), 128);
  EXPECT_EQ(volumes(), std::vector<int32_t>(8, 64));
}

TEST_F(ChannelTest, ChannelsOutsideTheTableAnswerZeroAndChangeNothing) {
  set_volumes({10, 20, 30, 40, 50, 60, 70, 80});
  // 8 is the first number past the table. -2 names the post-mix list when effects are removed, but
  // for volumes and halts it is just another number outside the table.
  for (int32_t number : {8, 9, 1000, -2, -3, -1000}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(mixer.set_channel_volume(number, 5), 0);
    EXPECT_EQ(mixer.halt_channel(number), 0);
  }
  EXPECT_EQ(volumes(), (std::vector<int32_t>{10, 20, 30, 40, 50, 60, 70, 80}));
}

TEST_F(ChannelTest, AllChannelsOfAnEmptyTableAnswerZero) {
  auto count = mixer.channel_count();
  // Only the count changes; the eight records stay allocated. An average over no channels would
  // divide by zero, so the answer has to be 0. The count is put back before the first expectation,
  // so that later code sees eight channels again.
  count->put(0);
  const int32_t answer = mixer.set_channel_volume(P_MIXER_STATIC::all_channels, 50);
  count->put(8);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(volumes(), std::vector<int32_t>(8, 128));
}

TEST_F(ChannelTest, HaltingIdleChannelsClearsExpiryAndFadeWithoutFinishingThem) {
  std::vector<int32_t> finished;
  mixer.channel_finished_routine()->put(finished_closure([&](int32_t c) { finished.push_back(c); }));
  auto plain = channel(0);
  plain->set_volume(40);
  plain->set_expire(12345);
  auto fading = channel(1);
  fading->set_volume(40);
  // A fade is what makes the halt touch the volume: channel 1 goes from 40 to its reset value,
  // while channel 0, with no fade, keeps its 40.
  fading->set_fading(2);
  fading->set_fade_volume_reset(300);  // restored as it is, not capped

  EXPECT_EQ(mixer.halt_channel(P_MIXER_STATIC::all_channels), 0);
  EXPECT_TRUE(finished.empty());
  EXPECT_EQ(plain->expire(), 0u);
  EXPECT_EQ(plain->fading(), 0);
  EXPECT_EQ(plain->volume(), 40);
  EXPECT_EQ(fading->fading(), 0);
  EXPECT_EQ(fading->volume(), 300);
}

TEST_F(ChannelTest, HaltingAPlayingChannelFinishesItOnce) {
  std::vector<int32_t> finished;
  std::vector<int32_t> done;
  mixer.channel_finished_routine()->put(finished_closure([&](int32_t c) { finished.push_back(c); }));
  auto on_done = done_closure([&](int32_t c, void*) { done.push_back(c); });
  TestChunk chunk(ramp_samples(400));
  auto c = channel(5);
  start_channel(c, chunk, 3);
  // The node has no effect function, only the routine to call when it is removed. It is given the
  // closure's bare address, so on_done stays in a local variable until the halt has called it.
  c->set_effects(address_of(effect_node(nullptr, on_done->c_pointer(), nullptr)));

  EXPECT_EQ(mixer.halt_channel(5), 0);
  // One call for the whole channel, although three further passes were still to come.
  EXPECT_EQ(finished, std::vector<int32_t>{5});
  EXPECT_EQ(done, std::vector<int32_t>{5});
  EXPECT_TRUE(c->effects()->is_null());
  EXPECT_EQ(c->playing(), 0);
  EXPECT_EQ(c->looping(), 0);

  EXPECT_EQ(mixer.halt_channel(5), 0);  // no longer playing: not finished again
  EXPECT_EQ(finished.size(), 1u);
}

TEST_F(ChannelTest, TheLastCloseFinishesAChannelStillPlaying) {
  std::vector<int32_t> finished;
  mixer.channel_finished_routine()->put(finished_closure([&](int32_t c) { finished.push_back(c); }));
  TestChunk chunk(ramp_samples(400));
  start_channel(channel(6), chunk, 1);
  ASSERT_EQ(mixer.open_audio_device(frequency, s16, stereo, frames), 0);  // the count is 2
  // The first close only lowers the count from 2 to 1. The second reaches 0 and has to finish
  // channel 6 while its record still exists.
  mixer.close_audio_device();
  EXPECT_TRUE(finished.empty());  // the device is still open
  mixer.close_audio_device();
  EXPECT_EQ(finished, std::vector<int32_t>{6});
}

TEST_F(ChannelTest, HaltAndEffectRemovalTakeTheAudioLockAndTheCallbackDoesNot) {
  // 2 is a channel's own effect list and -2 the post-mix list; the callback walks both, so removal
  // from either has to wait for the lock.
  for (int32_t list : {2, -2}) {
    SCOPED_TRACE(list);
    const LockWait removal = run_while_audio_locked([list] { P_MIXER_STATIC().unregister_channel_effects(list); },
                                                    200ms);
    EXPECT_TRUE(removal.waited);
    EXPECT_TRUE(removal.finished);
  }
  const LockWait halt = run_while_audio_locked([] { P_MIXER_STATIC().halt_channel(2); }, 200ms);
  EXPECT_TRUE(halt.waited);
  EXPECT_TRUE(halt.finished);

  std::vector<uint8_t> buffer(buffer_bytes);
  // SDL holds this lock itself while it runs the callback, so the callback need not take it. The
  // limit is long because no wait is expected here: a slow machine must not look like a blocked
  // call.
  const LockWait callback = run_while_audio_locked([&] { fill(buffer); }, 120s);
  EXPECT_FALSE(callback.waited);
  EXPECT_TRUE(callback.finished);
}

}  // namespace
}  // namespace cadenza::test_support
