// The audio callback called directly on a buffer: the untouched buffer of an idle mixer,
// the music step, mixing at the channel's and chunk's volume, the end of a chunk and its
// further passes, paused and expired channels, fades in and out (of length 0 too), channel
// effects on a copy, post-mix effects in place and the post-mix hook, in that order.

#include <algorithm>
#include <string>

#include "mixer_fixture.h"

namespace cadenza::test_support {
namespace {

// An expiry this far ahead is never reached while a test runs, however loaded the machine.
constexpr uint32_t an_hour = 3600u * 1000u;

class CallbackTest : public MixerTest {
 protected:
  void SetUp() override {
    MixerTest::SetUp();
    open_paused();
    mixer.channel_finished_routine()->put(finished_closure([this](int32_t c) { finished.push_back(c); }));
  }

  // A buffer as SDL hands it over, here with a pattern rather than silence so that any
  // write shows.
  static std::vector<uint8_t> patterned(int32_t bytes = buffer_bytes) {
    std::vector<uint8_t> b(static_cast<std::size_t>(bytes));
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 37 + 11);
    return b;
  }
  static std::vector<uint8_t> silence(int32_t bytes = buffer_bytes) {
    return std::vector<uint8_t>(static_cast<std::size_t>(bytes));
  }

  // The stream after the callback when the chunk bytes [from, from + n) land at `at`.
  static std::vector<uint8_t> with_piece(std::vector<uint8_t> stream, int32_t at, TestChunk& chunk, int32_t from,
                                         int32_t n, int32_t volume) {
    return mixed(std::move(stream), at, chunk.data() + from, n, volume);
  }

  // Silence with `samples` mixed in pass after pass from the start up to byte `upto`.
  static std::vector<uint8_t> passes(const std::vector<uint8_t>& samples, int32_t volume = 128,
                                     int32_t upto = buffer_bytes) {
    auto stream = silence();
    const auto length = static_cast<int32_t>(samples.size());
    for (int32_t at = 0; at < upto; at += length)
      stream = mixed(stream, at, samples.data(), std::min(length, upto - at), volume);
    return stream;
  }

  // Starts a fade on channel c that began `elapsed` milliseconds before `now`.
  void start_fade(int32_t c, int32_t direction, uint32_t length, uint32_t elapsed, int32_t fade_volume, int32_t reset,
                  uint32_t now = SDL_GetTicks()) {
    auto record = channel(c);
    record->set_fading(direction);
    record->set_fade_volume(fade_volume);
    record->set_fade_volume_reset(reset);
    put_u32(record, fade_length_offset, length);
    put_u32(record, ticks_fade_offset, now - elapsed);
  }

  std::vector<int32_t> finished;
};

TEST_F(CallbackTest, AnIdleMixerLeavesTheBufferAsHandedOver) {
  auto buffer = patterned();
  fill(buffer);
  EXPECT_EQ(buffer, patterned());
}

TEST_F(CallbackTest, AnotherMusicFillRoutineRunsBeforeTheChannels) {
  std::vector<std::string> order;
  int data = 0;
  auto original = mixer.music_fill_routine()->item();
  mixer.music_fill_data()->put(address_of(&data));
  mixer.music_fill_routine()->put(fill_closure([&](void* d, uint8_t* stream, int32_t n) {
    order.push_back(std::string("music") + (d == &data ? " data " : " ") + std::to_string(n));
    stream[0] = 0;  // the channel mixes into what the music left
  }));
  mixer.post_process_routine()->put(fill_closure([&](void*, uint8_t*, int32_t) { order.push_back("hook"); }));
  TestChunk chunk(ramp_samples(8));
  start_channel(channel(0), chunk);

  auto buffer = silence();
  buffer[0] = 99;
  fill(buffer);
  mixer.music_fill_routine()->put(original);
  mixer.music_fill_data()->put(address_of(nullptr));

  EXPECT_EQ(order, (std::vector<std::string>{"music data 4096", "hook"}));
  EXPECT_EQ(buffer, with_piece(silence(), 0, chunk, 0, 8, 128));
}

// A music fill routine may keep the argument tuple it was called with: a later buffer's
// call must not change the tuple it kept.
TEST_F(CallbackTest, AnArgumentTupleTheMusicFillRoutineKeptIsLeftAsItWas) {
  std::vector<Ref<runtime::Tuple>> kept;
  auto keeper = runtime::make_procedure<Ref<NX_VOID_POINTER>, Ref<NX_NATURAL_8_POINTER>, int32_t>(
      [](const Ref<NX_VOID_POINTER>&, const Ref<NX_NATURAL_8_POINTER>&, int32_t) {});
  auto keeping = runtime::make_ref<runtime::Routine>(runtime::RoutineKind::procedure, keeper->operand_type(), nullptr,
                                                     [&kept](runtime::Tuple& operands) {
                                                       kept.push_back(runtime::ref_from_this(&operands));
                                                       return runtime::Value();
                                                     });
  auto original = mixer.music_fill_routine()->item();
  mixer.music_fill_routine()->put(closure(keeping));
  std::vector<uint8_t> first(64), second(32);
  fill(first);
  fill(second);
  mixer.music_fill_routine()->put(original);

  ASSERT_EQ(kept.size(), 2u);
  const auto stream_of = [](const Ref<runtime::Tuple>& t) {
    return runtime::ref_cast<interop::NX_POINTER>(t->item(2).reference);
  };
  ASSERT_TRUE(stream_of(kept[0]));
  EXPECT_EQ(stream_of(kept[0])->c_pointer(), first.data());
  EXPECT_EQ(kept[0]->item(3).as<int32_t>(), 64);
  EXPECT_EQ(stream_of(kept[1])->c_pointer(), second.data());
  EXPECT_EQ(kept[1]->item(3).as<int32_t>(), 32);
}

TEST_F(CallbackTest, AChannelMixesAtItsVolumeTimesTheChunksVolume) {
  struct Case {
    int32_t volume;
    uint8_t chunk_volume;
    int32_t mix_volume;
  };
  for (const Case& c : {Case{128, 128, 128}, Case{100, 64, 50}, Case{64, 128, 64}, Case{3, 40, 0}, Case{0, 128, 0}}) {
    SCOPED_TRACE(testing::Message() << c.volume << " x " << int(c.chunk_volume));
    TestChunk chunk(ramp_samples(1000), c.chunk_volume);
    start_channel(channel(2), chunk);
    channel(2)->set_volume(c.volume);
    auto buffer = patterned();
    fill(buffer);
    EXPECT_EQ(buffer, with_piece(patterned(), 0, chunk, 0, 1000, c.mix_volume));
  }
}

TEST_F(CallbackTest, AChunkLongerThanTheBufferGoesOnInTheNextOneAndFinishesOnce) {
  TestChunk chunk(ramp_samples(buffer_bytes + 1000));
  auto record = channel(4);
  start_channel(record, chunk);
  auto first = silence();
  fill(first);
  EXPECT_EQ(first, with_piece(silence(), 0, chunk, 0, buffer_bytes, 128));
  EXPECT_EQ(record->playing(), 1000);
  EXPECT_TRUE(finished.empty());

  auto second = silence();
  fill(second);
  EXPECT_EQ(second, with_piece(silence(), 0, chunk, buffer_bytes, 1000, 128));
  EXPECT_EQ(record->playing(), 0);
  EXPECT_EQ(finished, std::vector<int32_t>{4});

  auto third = patterned();
  fill(third);
  EXPECT_EQ(third, patterned());
  EXPECT_EQ(finished.size(), 1u);
}

TEST_F(CallbackTest, FurtherPassesFillTheRestOfTheBufferAndCarryOver) {
  TestChunk chunk(ramp_samples(3000));
  auto record = channel(1);
  start_channel(record, chunk, 1);
  auto first = silence();
  fill(first);
  EXPECT_EQ(first, passes(chunk.samples));  // the whole chunk, then its start again
  EXPECT_EQ(record->looping(), 0);
  EXPECT_EQ(record->playing(), 3000 - (buffer_bytes - 3000));
  EXPECT_TRUE(finished.empty());

  auto second = silence();
  fill(second);
  EXPECT_EQ(second, with_piece(silence(), 0, chunk, buffer_bytes - 3000, 3000 - (buffer_bytes - 3000), 128));
  EXPECT_EQ(finished, std::vector<int32_t>{1});
}

TEST_F(CallbackTest, ShortChunksPassAsOftenAsTheBufferHoldsThem) {
  TestChunk chunk(ramp_samples(1000));
  auto record = channel(0);
  start_channel(record, chunk, 5);
  auto buffer = silence();
  fill(buffer);
  EXPECT_EQ(buffer, passes(chunk.samples));
  EXPECT_EQ(record->looping(), 1);
  EXPECT_EQ(record->playing(), 1000 - (buffer_bytes - 4000));
}

TEST_F(CallbackTest, APassEndingAtTheBuffersEndStartsTheNextOne) {
  TestChunk chunk(ramp_samples(buffer_bytes));
  auto record = channel(3);
  start_channel(record, chunk, 2);
  for (int32_t pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    auto buffer = silence();
    fill(buffer);
    EXPECT_EQ(buffer, with_piece(silence(), 0, chunk, 0, buffer_bytes, 128));
    EXPECT_EQ(record->looping(), pass < 2 ? 1 - pass : 0);
  }
  EXPECT_EQ(record->playing(), 0);
  EXPECT_EQ(finished, std::vector<int32_t>{3});
}

TEST_F(CallbackTest, APausedChannelNeitherExpiresNorFadesNorPlays) {
  TestChunk chunk(ramp_samples(100));
  auto record = channel(6);
  start_channel(record, chunk);
  record->set_paused(1);
  record->set_expire(1);
  start_fade(6, 1, 10, 1000, 128, 99);
  SDL_Delay(2);
  auto buffer = patterned();
  fill(buffer);
  EXPECT_EQ(buffer, patterned());
  EXPECT_EQ(record->playing(), 100);
  EXPECT_EQ(record->expire(), 1u);
  EXPECT_EQ(record->fading(), 1);
  EXPECT_TRUE(finished.empty());
  record->set_paused(0);
}

TEST_F(CallbackTest, AnExpiredChannelStopsBeforeMixingAndSkipsItsFade) {
  TestChunk chunk(ramp_samples(100));
  auto record = channel(2);
  start_channel(record, chunk, 4);
  record->set_expire(1);
  start_fade(2, 2, 10, 1000, 128, 99);
  SDL_Delay(2);
  auto buffer = patterned();
  fill(buffer);
  EXPECT_EQ(buffer, patterned());
  EXPECT_EQ(finished, std::vector<int32_t>{2});
  EXPECT_EQ(record->playing(), 0);
  EXPECT_EQ(record->looping(), 0);
  EXPECT_EQ(record->expire(), 0u);
  EXPECT_EQ(record->fading(), 0);
  EXPECT_EQ(record->volume(), 128);  // the fade's end was not applied

  // An expiry still ahead lets the channel play.
  start_channel(record, chunk);
  record->set_expire(SDL_GetTicks() + an_hour);
  auto later = silence();
  fill(later);
  EXPECT_EQ(later, with_piece(silence(), 0, chunk, 0, 100, 128));
}

TEST_F(CallbackTest, AFadeScalesTheVolumeByTheTimeElapsed) {
  // A fade of 32,000,000 ms (its length times the volume still fits 32 bits) changes the
  // volume every 250,000 ms. 15,751,000 ms have passed: the volume stays for the next four
  // minutes, however long the loaded machine takes between here and the callback.
  struct Case {
    int32_t direction;
    int32_t volume;  // of 128
  };
  for (const Case& c : {Case{1, 64}, Case{2, 63}}) {
    SCOPED_TRACE(c.direction);
    TestChunk chunk(ramp_samples(buffer_bytes + 400));
    start_channel(channel(5), chunk);
    start_fade(5, c.direction, 32000000, 15751000, 128, 17);
    auto buffer = silence();
    fill(buffer);
    EXPECT_EQ(channel(5)->volume(), c.volume);
    EXPECT_EQ(channel(5)->fading(), c.direction);
    EXPECT_EQ(buffer, with_piece(silence(), 0, chunk, 0, buffer_bytes, c.volume));
  }
  EXPECT_TRUE(finished.empty());
}

TEST_F(CallbackTest, AFadeOverSetsTheResetVolumeAndAFadeOutStopsTheChannel) {
  TestChunk chunk(ramp_samples(400));
  auto record = channel(7);
  start_channel(record, chunk, 2);
  start_fade(7, 2, 1000, 2000, 128, 90);  // a fade in that is over
  auto buffer = silence();
  fill(buffer);
  EXPECT_EQ(record->volume(), 90);
  EXPECT_EQ(record->fading(), 0);
  EXPECT_EQ(buffer, passes(chunk.samples, 90, 1200));

  start_channel(record, chunk, 2);
  record->set_expire(SDL_GetTicks() + an_hour);
  start_fade(7, 1, 1000, 2000, 128, 70);  // a fade out that is over
  auto out = patterned();
  fill(out);
  EXPECT_EQ(out, patterned());
  EXPECT_EQ(record->volume(), 70);
  EXPECT_EQ(record->fading(), 0);
  EXPECT_EQ(record->playing(), 0);
  EXPECT_EQ(record->looping(), 0);
  EXPECT_EQ(record->expire(), 0u);
  EXPECT_EQ(finished, std::vector<int32_t>{7});
}

TEST_F(CallbackTest, AFadeOfLengthZeroIsOverAtOnce) {
  // The callback reads the clock itself: most rounds hit the very millisecond the fade
  // began, where no time has passed of a fade that takes none.
  for (int32_t round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    const bool fade_out = round % 2 == 1;
    TestChunk chunk(ramp_samples(400));
    auto record = channel(0);
    start_channel(record, chunk);
    start_fade(0, fade_out ? 1 : 2, 0, 0, 128, 33);
    auto buffer = silence();
    fill(buffer);
    ASSERT_EQ(record->fading(), 0);
    ASSERT_EQ(record->volume(), 33);
    // A fade out stops the channel; after a fade in it plays at the reset volume.
    ASSERT_EQ(buffer, fade_out ? silence() : with_piece(silence(), 0, chunk, 0, 400, 33));
    ASSERT_EQ(finished.size(), static_cast<std::size_t>(round + 1));
  }
}

TEST_F(CallbackTest, ExpiryAndFadeEndOnlyAfterTheirLastMillisecond) {
  constexpr int64_t no_expiry = -1;
  struct Case {
    const char* name;
    int64_t expired_ago;  // the expiry lies this many ms before the callback's tick count
    int32_t fading;
    uint32_t fade_ago;  // the fade of 1000 ms began this many ms before it
    bool exact;         // the case needs the callback at the very millisecond of the set-up
    bool plays;
    int32_t volume, fading_after;
  };
  const Case cases[] = {
      {"expiry at this millisecond", 0, 0, 0, true, true, 128, 0},
      {"expiry a millisecond ago", 1, 0, 0, false, false, 128, 0},
      {"fade out at its last millisecond", no_expiry, 1, 1000, true, true, 0, 1},
      {"fade out a millisecond over", no_expiry, 1, 1001, false, false, 45, 0},
      {"fade in at its last millisecond", no_expiry, 2, 1000, true, true, 100, 2},
      {"fade in a millisecond over", no_expiry, 2, 1001, false, true, 45, 0},
  };
  // An expiry a millisecond ago must not be 0, which means none: SDL's clock started with
  // the device's open, a moment ago.
  while (SDL_GetTicks() < 2) SDL_Delay(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestChunk chunk(ramp_samples(buffer_bytes + 400));  // not finished by playing one buffer
    auto record = channel(3);
    std::vector<uint8_t> buffer;
    // The callback reads the clock itself. An exact case is tried again until the callback
    // ran within the millisecond the channel was set up from (the tick count after it is
    // the one before), so that it saw exactly that tick count.
    bool at_that_millisecond = false;
    for (int32_t attempt = 0; attempt < 100000 && !at_that_millisecond; ++attempt) {
      finished.clear();
      start_channel(record, chunk);
      record->set_volume(128);
      record->set_fading(0);
      const uint32_t now = SDL_GetTicks();
      record->set_expire(c.expired_ago == no_expiry ? 0 : now - static_cast<uint32_t>(c.expired_ago));
      if (c.fading != 0) start_fade(3, c.fading, 1000, c.fade_ago, 100, 45, now);
      buffer = silence();
      fill(buffer);
      at_that_millisecond = !c.exact || SDL_GetTicks() == now;
    }
    ASSERT_TRUE(at_that_millisecond) << "no callback ran within one millisecond";
    EXPECT_EQ(finished.size(), c.plays ? 0u : 1u);
    EXPECT_EQ(buffer, c.plays ? with_piece(silence(), 0, chunk, 0, buffer_bytes, c.volume) : silence());
    EXPECT_EQ(record->volume(), c.volume);
    EXPECT_EQ(record->fading(), c.fading_after);
    record->set_fading(0);
    mixer.halt_channel(3);
  }
}

TEST_F(CallbackTest, ChannelEffectsChangeWhatIsMixedNotTheChunk) {
  std::vector<int32_t> lengths;
  auto invert = effect_closure([&](int32_t, uint8_t* b, int32_t n, void*) {
    lengths.push_back(n);
    for (int32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(~b[i]);
  });
  TestChunk chunk(ramp_samples(1000));
  const auto original = chunk.samples;
  auto record = channel(4);
  start_channel(record, chunk, 4);
  record->set_effects(address_of(effect_node(invert->c_pointer(), nullptr, nullptr)));
  auto buffer = silence();
  fill(buffer);

  auto inverted = chunk.samples;
  for (auto& b : inverted) b = static_cast<uint8_t>(~b);
  EXPECT_EQ(buffer, passes(inverted));
  EXPECT_EQ(chunk.samples, original);
  EXPECT_EQ(lengths, (std::vector<int32_t>{1000, 1000, 1000, 1000, buffer_bytes - 4000}));
  mixer.halt_channel(4);  // finishing the channel empties its list
  EXPECT_TRUE(record->effects()->is_null());
}

TEST_F(CallbackTest, PostMixEffectsAndTheHookWorkOnTheMixedBufferInThatOrder) {
  std::vector<std::string> order;
  uint8_t* seen_stream = nullptr;
  auto zero_first = effect_closure([&](int32_t c, uint8_t* b, int32_t n, void*) {
    order.push_back("effect " + std::to_string(c) + " " + std::to_string(n));
    seen_stream = b;
    b[0] = 0;
    b[1] = 0;
  });
  int data = 0;
  mixer.post_process_data()->put(address_of(&data));
  mixer.post_process_routine()->put(fill_closure([&](void* d, uint8_t* stream, int32_t n) {
    order.push_back(std::string("hook") + (d == &data ? " data " : " ") + std::to_string(n) +
                    (stream[0] == 0 ? " after effect" : ""));
    stream[2] = 0;
  }));
  mixer.post_effects()->item()->set_item(address_of(effect_node(zero_first->c_pointer(), nullptr, nullptr)));
  TestChunk chunk(ramp_samples(16));
  start_channel(channel(1), chunk);

  auto buffer = silence();
  fill(buffer);
  mixer.post_process_data()->put(address_of(nullptr));
  mixer.unregister_channel_effects(-2);

  EXPECT_EQ(order, (std::vector<std::string>{"effect -2 4096", "hook data 4096 after effect"}));
  EXPECT_EQ(seen_stream, buffer.data());
  auto expected = with_piece(silence(), 0, chunk, 0, 16, 128);
  expected[0] = expected[1] = expected[2] = 0;
  EXPECT_EQ(buffer, expected);
}

}  // namespace
}  // namespace cadenza::test_support
