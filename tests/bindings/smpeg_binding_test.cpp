// smpeg through its entry points, as the engine's MP3 entry table calls it: each entry is a
// process-wide closure over a typed binding, and a call through an NX_ROUTINE made from the
// stored address runs the binding directly with the call's tuple. An MP3 of a 440 Hz tone
// that the test encodes with lame decodes back to that tone.

#include <SDL.h>
#include <gtest/gtest.h>
#include <smpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bindings/natives/natives.h"
#include "bindings/records/records.h"
#include "interop/routine_registry.h"
#include "tests/bindings/native_fixtures.h"
#include "tests/support/audio_files.h"
#include "tests/support/lame.h"

namespace cadenza::bindings {
namespace {

using interop::NX_CLASS_ARRAY;
using interop::NX_CLASS_POINTER;
using interop::NX_NATURAL_8_ARRAY;
using interop::NX_NATURAL_8_POINTER;
using interop::NX_POINTER;
using interop::NX_ROUTINE;
using interop::NX_VOID_POINTER;
using interop::pointer_from;
using interop::RoutineRegistry;
using runtime::Tuple;
using test_support::TempFile;

constexpr int32_t rate = 44100;
constexpr double tone = 440.0;

class SmpegBinding : public ::testing::Test,
                     public virtual S_SMPEG_SMPEG_STATIC,
                     public virtual S_SDL_SDL_RWOPS_STATIC {
 public:
  using S = S_SMPEG_SMPEG_STATIC;
  using Entry = Ref<NX_ROUTINE> (S::*)();

  // The entry as the entry table holds it: a function pointer made from the bare address.
  Ref<NX_ROUTINE> stored(Entry entry) { return pointer_from<NX_ROUTINE>((this->*entry)()->c_pointer()); }

  std::vector<Entry> all_entries() const {
    return {&S::smpeg_actualspec_address,  &S::smpeg_playaudio_address,   &S::smpeg_skip_address,
            &S::smpeg_rewind_address,      &S::smpeg_stop_address,        &S::smpeg_play_address,
            &S::smpeg_delete_address,      &S::smpeg_setvolume_address,   &S::smpeg_status_address,
            &S::smpeg_enablevideo_address, &S::smpeg_enableaudio_address, &S::smpeg_new_rwops_address};
  }
};

// Two seconds of a 440 Hz sine, as a 16-bit stereo 44100 Hz WAV file, encoded by lame
// into `mp3`.
void encode_tone(const std::string& mp3) {
  TempFile source("tone.wav", test_support::tone_wave(2, 2, rate, 16, tone));
  ASSERT_TRUE(test_support::encode_mp3(source.path(), mp3, 128));
}

// The frequency of a signal from its rising zero crossings (interpolated between samples).
double frequency_of(const std::vector<int16_t>& samples, int32_t sample_rate) {
  double first = -1, last = -1;
  int32_t crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      const double at = static_cast<double>(i - 1) + samples[i - 1] / static_cast<double>(samples[i - 1] - samples[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings < 2 ? 0.0 : (crossings - 1) * sample_rate / (last - first);
}

TEST_F(SmpegBinding, EntryPointsAreMadeOnceAndRegistered) {
  std::set<void*> addresses;
  for (Entry entry : all_entries()) {
    Ref<NX_ROUTINE> first = (this->*entry)();
    EXPECT_EQ((this->*entry)(), first);
    EXPECT_EQ((S_SMPEG_SMPEG_STATIC().*entry)(), first);  // one per process, not per object
    ASSERT_FALSE(first->is_null());
    EXPECT_EQ(RoutineRegistry::instance().find(first->c_pointer()), first->routine());
    EXPECT_NE(first->routine(), nullptr);
    addresses.insert(first->c_pointer());
  }
  EXPECT_EQ(addresses.size(), 12u);

  const std::vector<std::pair<Entry, bool>> kinds = {{&S::smpeg_play_address, false},
                                                     {&S::smpeg_status_address, true},
                                                     {&S::smpeg_playaudio_address, true},
                                                     {&S::smpeg_new_rwops_address, true}};
  for (const auto& [entry, is_function] : kinds) EXPECT_EQ((this->*entry)()->routine()->is_function(), is_function);
}

// Concurrent first callers share the one object.
TEST_F(SmpegBinding, ConcurrentFirstCallsShareTheEntry) {
  std::vector<std::thread> threads;
  std::vector<NX_ROUTINE*> seen(8, nullptr);
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = S_SMPEG_SMPEG_STATIC().smpeg_skip_address().get(); });
  for (std::thread& t : threads) t.join();
  for (NX_ROUTINE* r : seen) EXPECT_EQ(r, smpeg_skip_address().get());
}

// An MP3 decoder opened through the entry points over its own stream of the file, deleted
// when it goes. smpeg owns the stream from SMPEG_new_rwops on: SMPEG_delete closes it.
class Decoder {
 public:
  // `info` is the pointer object that smpeg fills.
  Decoder(SmpegBinding& test, const std::string& file, const Ref<NX_POINTER>& info) : test_(test) {
    rw_ = test.sdl_rwfromfile(NX_UTILITIES::c_string_literal(file), NX_UTILITIES::c_string_literal("rb"));
    if (rw_->is_null()) return;
    handle_ = test.stored(&SmpegBinding::S::smpeg_new_rwops_address)->pointer_item(Tuple::of(rw_, info, int32_t{0}));
  }
  ~Decoder() {
    if (handle_ && !handle_->is_null()) {
      test_.stored(&SmpegBinding::S::smpeg_delete_address)->call(Tuple::of(handle_));
    } else if (!rw_->is_null()) {
      rw_->item()->close()->call(Tuple::of(rw_));
    }
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // The decoder as smpeg_new_rwops answered it, typed only as a pointer.
  const Ref<NX_POINTER>& handle() const { return handle_; }
  bool is_open() const { return handle_ && !handle_->is_null(); }

 private:
  SmpegBinding& test_;
  Ref<NX_CLASS_POINTER<SD_SDL_RWOPS>> rw_;
  Ref<NX_POINTER> handle_;
};

// `count` samples of output, pulled in 4096-byte buffers through the playAudio
// entry, whose buffer operand is given as `buffer_kind` objects over one block. smpeg
// decodes on a thread of its own: a pull that finds too little decoded answers less than
// the buffer (on a loaded machine even nothing), so the pulls go on, for a minute at most,
// until `count` samples came. Most pulls fill their whole buffer.
std::vector<int16_t> pull_samples(SmpegBinding& test, const Ref<NX_POINTER>& handle, std::size_t count,
                                  const std::vector<Ref<NX_POINTER>>& buffer_kinds) {
  Ref<NX_ROUTINE> play_audio = test.stored(&SmpegBinding::S::smpeg_playaudio_address);
  std::vector<int16_t> samples;
  std::size_t full_pulls = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (std::size_t pulls = 0; samples.size() < count && std::chrono::steady_clock::now() < give_up; ++pulls) {
    const Ref<NX_POINTER>& buffer = buffer_kinds[pulls % buffer_kinds.size()];
    std::memset(buffer->c_pointer(), 0, 4096);
    const int32_t got = play_audio->integer_32_item(Tuple::of(handle, buffer, int32_t{4096}));
    EXPECT_TRUE(got >= 0 && got <= 4096 && got % 2 == 0) << got;
    if (got == 4096) ++full_pulls;
    if (got <= 0) SDL_Delay(1);
    const auto* values = static_cast<const int16_t*>(buffer->c_pointer());
    samples.insert(samples.end(), values, values + std::clamp(got, 0, 4096) / 2);
  }
  EXPECT_GE(full_pulls, count / 2048 / 2) << "too few pulls filled their buffer";
  return samples;
}

class SmpegDecoding : public SmpegBinding {
 protected:
  void SetUp() override { encode_tone(mp3_.path()); }
  TempFile mp3_{"tone.mp3"};
};

// The decoder opens with the info record filled, takes the output format written through
// the audio format record (mono, so that a stereo output would read as a 220 Hz tone), plays, and
// yields the 440 Hz tone.
TEST_F(SmpegDecoding, ToneDecodesThroughTheEntryPoints) {
  auto info = test_support::zeroed_record_array<SD_SMPEG_INFO>();
  Decoder decoder(*this, mp3_.path(), info);
  ASSERT_TRUE(decoder.is_open()) << SDL_GetError();
  EXPECT_EQ(&decoder.handle()->dynamic_type(), &NX_VOID_POINTER::static_type());
  EXPECT_EQ(info->item()->has_audio(), 1);
  const Ref<NX_VOID_POINTER> handle = runtime::ref_cast<NX_VOID_POINTER>(decoder.handle());

  auto spec = test_support::zeroed_record_array<SD_SDL_AUDIOSPEC>();
  spec->item()->set_freq(rate);
  spec->item()->set_format(AUDIO_S16SYS);
  spec->item()->set_channels(1);
  spec->item()->set_samples(4096);
  Ref<NX_ROUTINE> actual_spec = stored(&S::smpeg_actualspec_address);
  actual_spec->call(Tuple::of(handle, spec));
  EXPECT_NE(actual_spec->routine(), nullptr);  // found in the registry: run directly

  stored(&S::smpeg_enableaudio_address)->call(Tuple::of(handle, int32_t{1}));
  stored(&S::smpeg_enablevideo_address)->call(Tuple::of(handle, int32_t{0}));
  // smpeg skips safely only while its decoding thread is not running: a skip during play
  // (even after a stop) races that thread and crashes now and then. So skip first, before play;
  // a quarter second into the two-second tone is still the tone.
  stored(&S::smpeg_skip_address)->call(Tuple::of(handle, 0.25f));
  stored(&S::smpeg_play_address)->call(Tuple::of(handle));
  Ref<NX_ROUTINE> status = stored(&S::smpeg_status_address);
  EXPECT_EQ(status->integer_32_item(Tuple::of(handle)), SMPEG_PLAYING);

  auto block = runtime::make_ref<NX_NATURAL_8_ARRAY>();
  block->make({4096});
  const std::vector<int16_t> samples = pull_samples(*this, handle, rate, {block});
  ASSERT_GE(samples.size(), static_cast<std::size_t>(rate));

  // Past the encoder's delay the output is the tone.
  const std::vector<int16_t> steady(samples.begin() + 4096, samples.end());
  int32_t peak = 0;
  for (int16_t v : steady) peak = std::max(peak, std::abs(static_cast<int32_t>(v)));
  EXPECT_GT(peak, 9000);
  EXPECT_NEAR(frequency_of(steady, rate), tone, 2.0);

  stored(&S::smpeg_setvolume_address)->call(Tuple::of(handle, int32_t{50}));
  stored(&S::smpeg_stop_address)->call(Tuple::of(handle));
  EXPECT_EQ(status->integer_32_item(Tuple::of(handle)), SMPEG_STOPPED);
  stored(&S::smpeg_rewind_address)->call(Tuple::of(handle));
}

// The entries take the pointer objects the engine may hold: the info as a record array, a
// record pointer or an untyped pointer; the handle as NX_VOID_POINTER or only NX_POINTER;
// the output buffer as a byte array, a byte pointer or an untyped pointer.
TEST_F(SmpegDecoding, EntriesTakeEveryKindOfPointerObject) {
  std::vector<Ref<NX_CLASS_ARRAY<SD_SMPEG_INFO>>> infos;
  for (int i = 0; i < 3; ++i) infos.push_back(test_support::zeroed_record_array<SD_SMPEG_INFO>());
  const std::vector<Ref<NX_POINTER>> info_kinds = {infos[0],
                                                   pointer_from<NX_CLASS_POINTER<SD_SMPEG_INFO>>(infos[1]->c_pointer()),
                                                   pointer_from<NX_VOID_POINTER>(infos[2]->c_pointer())};

  auto spec = test_support::zeroed_record_array<SD_SDL_AUDIOSPEC>();
  spec->item()->set_freq(rate);
  spec->item()->set_format(AUDIO_S16SYS);
  spec->item()->set_channels(2);
  auto block = runtime::make_ref<NX_NATURAL_8_ARRAY>();
  block->make({4096});
  const std::vector<Ref<NX_POINTER>> buffer_kinds = {block, pointer_from<NX_NATURAL_8_POINTER>(block->c_pointer()),
                                                     pointer_from<NX_VOID_POINTER>(block->c_pointer())};

  for (std::size_t k = 0; k < info_kinds.size(); ++k) {
    SCOPED_TRACE(info_kinds[k]->dynamic_type().name());
    Decoder decoder(*this, mp3_.path(), info_kinds[k]);
    ASSERT_TRUE(decoder.is_open());
    EXPECT_EQ(infos[k]->item()->has_audio(), 1);
    const Ref<NX_POINTER>& handle = decoder.handle();  // declared NX_POINTER: converted per item
    stored(&S::smpeg_actualspec_address)->call(Tuple::of(handle, pointer_from<NX_VOID_POINTER>(spec->c_pointer())));
    stored(&S::smpeg_enableaudio_address)->call(Tuple::of(handle, int32_t{1}));
    stored(&S::smpeg_play_address)->call(Tuple::of(handle));
    EXPECT_EQ(stored(&S::smpeg_status_address)->integer_32_item(Tuple::of(handle)), SMPEG_PLAYING);
    const std::vector<int16_t> samples = pull_samples(*this, handle, 2 * 16384, buffer_kinds);
    ASSERT_GE(samples.size(), 2u * 16384);
    std::vector<int16_t> left;
    for (std::size_t i = 2 * 4096; i < samples.size(); i += 2) left.push_back(samples[i]);
    EXPECT_NEAR(frequency_of(left, rate), tone, 3.0);
    stored(&S::smpeg_stop_address)->call(Tuple::of(handle));
  }
}

}  // namespace
}  // namespace cadenza::bindings
