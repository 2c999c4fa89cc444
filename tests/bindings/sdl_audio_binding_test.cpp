// SDL's audio bindings against the real library on its dummy driver: a device opened from a
// spec written through the record, whose callback is a closure of ours that SDL's audio
// thread calls; conversions built into the `cvt` view of a wave stream block and run over
// a buffer, checked against SDL's own direct calls on the same bytes.

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "bindings/natives/natives.h"
#include "bindings/records/records.h"
#include "interop/nx_routine.h"
#include "runtime/routine.h"
#include "runtime/threads.h"
#include "tests/bindings/native_fixtures.h"
#include "tests/bindings/native_probes.h"
#include "tests/support/checks.h"

namespace cadenza::bindings {
namespace {

using interop::NX_CLASS_ARRAY;
using interop::NX_NATURAL_8_ARRAY;
using interop::NX_NATURAL_8_POINTER;
using interop::NX_ROUTINE;
using interop::NX_VOID_POINTER;
using interop::pointer_from;
using test_support::pointer_to;

class SdlAudioBinding : public ::testing::Test, protected virtual S_SDL_SDL_AUDIO_STATIC {
 protected:
  void SetUp() override { test_support::start_sdl_audio(); }
};

// What the callback closure saw, written on SDL's audio thread.
struct CallbackLog {
  std::atomic<int32_t> calls{0};
  std::atomic<int32_t> calls_on_test_thread{0};
  std::atomic<int32_t> calls_in_native_mode{0};
  std::atomic<void*> user_data{nullptr};
  std::atomic<int32_t> length{-1};
};

Ref<NX_ROUTINE> logging_callback(CallbackLog& log, std::thread::id test_thread) {
  auto closure = runtime::make_ref<NX_ROUTINE>();
  closure->make(runtime::make_procedure<Ref<NX_VOID_POINTER>, Ref<NX_NATURAL_8_POINTER>, int32_t>(
      [&log, test_thread](const Ref<NX_VOID_POINTER>& user, const Ref<NX_NATURAL_8_POINTER>& stream, int32_t len) {
        std::memset(stream->c_pointer(), 0, static_cast<std::size_t>(len));
        log.user_data = user->c_pointer();
        log.length = len;
        if (std::this_thread::get_id() == test_thread) ++log.calls_on_test_thread;
        if (runtime::is_in_native_mode()) ++log.calls_in_native_mode;
        ++log.calls;
      }));
  return closure;
}

// Waits for SDL's thread to have made `n` calls in all; two minutes at most, as SDL's thread
// on a loaded machine, in the sanitizer build, may be slow to come.
bool wait_for_calls(const CallbackLog& log, int32_t n) {
  const uint32_t began = SDL_GetTicks();
  while (log.calls < n && SDL_GetTicks() - began < 120000) SDL_Delay(10);
  return log.calls >= n;
}

TEST_F(SdlAudioBinding, DeviceOpensFromARecordAndCallsTheClosure) {
  CallbackLog log;
  int user_data = 0;
  auto callback = logging_callback(log, std::this_thread::get_id());

  auto desired = test_support::zeroed_record<SD_SDL_AUDIOSPEC>();
  desired->set_freq(22050);
  desired->set_format(AUDIO_S16SYS);
  desired->set_channels(2);
  desired->set_samples(512);
  desired->set_callback(callback);
  desired->set_userdata(pointer_from<NX_VOID_POINTER>(&user_data));
  auto obtained = test_support::zeroed_record_array<SD_SDL_AUDIOSPEC>();

  ASSERT_EQ(sdl_openaudio(pointer_to(desired), obtained), 0) << SDL_GetError();
  Ref<SD_SDL_AUDIOSPEC> granted = obtained->item();
  EXPECT_EQ(granted->freq(), 22050);
  EXPECT_EQ(granted->format(), AUDIO_S16SYS);
  EXPECT_EQ(granted->channels(), 2);
  EXPECT_EQ(granted->samples(), 512);
  EXPECT_EQ(granted->callback()->c_pointer(), callback->c_pointer());
  EXPECT_EQ(granted->userdata()->c_pointer(), &user_data);

  sdl_pauseaudio(0);
  ASSERT_TRUE(wait_for_calls(log, 3));

  // While the test holds the lock, SDL runs no callback. Both calls run with the thread
  // marked as in native code, and only for their duration.
  auto& probe = test_support::probes();
  probe = {};
  sdl_lockaudio();
  EXPECT_FALSE(runtime::is_in_native_mode());
  const int32_t frozen = log.calls;
  SDL_Delay(60);
  EXPECT_EQ(log.calls, frozen);
  sdl_unlockaudio();
  EXPECT_FALSE(runtime::is_in_native_mode());
  EXPECT_EQ(probe.lock_calls, 1);
  EXPECT_EQ(probe.lock_calls_native, 1);
  EXPECT_EQ(probe.unlock_calls, 1);
  EXPECT_EQ(probe.unlock_calls_native, 1);
  EXPECT_TRUE(wait_for_calls(log, frozen + 2));

  sdl_closeaudio();
  EXPECT_EQ(log.calls_on_test_thread, 0);
  EXPECT_EQ(log.calls_in_native_mode, 0);
  EXPECT_EQ(log.user_data, static_cast<void*>(&user_data));
  EXPECT_EQ(log.length, 512 * 2 * 2);
}

// The binding mixes exactly as SDL's direct call does on the same bytes.
TEST_F(SdlAudioBinding, MixMatchesSdlsOwnMix) {
  std::vector<uint8_t> source(256), mixed(256), expected(256);
  for (std::size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<uint8_t>(i * 37);
    mixed[i] = expected[i] = static_cast<uint8_t>(255 - i * 11);
  }
  for (int32_t volume : {0, 40, SDL_MIX_MAXVOLUME}) {
    SCOPED_TRACE(volume);
    sdl_mixaudio(pointer_from<NX_NATURAL_8_POINTER>(mixed.data()), pointer_from<NX_VOID_POINTER>(source.data()), 256,
                 volume);
    SDL_MixAudio(expected.data(), source.data(), 256, volume);
    EXPECT_EQ(mixed, expected);
  }
}

// 8-bit mono 22050 Hz to 16-bit stereo 44100 Hz, built into the cvt view of a wave stream
// block: the fields read back as SDL set them for its own structure, and the conversion of
// a buffer gives SDL's bytes.
TEST_F(SdlAudioBinding, ConversionBuiltIntoTheWaveStreamsCvt) {
  auto stream = test_support::zeroed_record<PD_WAVSTREAM>();
  Ref<SD_SDL_AUDIOCVT> cvt = stream->cvt();
  ASSERT_EQ(cvt->c_pointer(), test_support::offset_address(stream->c_pointer(), 16));

  SDL_AudioCVT direct;
  ASSERT_EQ(SDL_BuildAudioCVT(&direct, AUDIO_U8, 1, 22050, AUDIO_S16SYS, 2, 44100), 1);
  ASSERT_EQ(sdl_buildaudiocvt(pointer_to(cvt), AUDIO_U8, 1, 22050, AUDIO_S16SYS, 2, 44100), 1);
  EXPECT_EQ(cvt->needed(), 1);
  EXPECT_EQ(cvt->src_format(), AUDIO_U8);
  EXPECT_EQ(cvt->len_mult(), direct.len_mult);
  EXPECT_EQ(cvt->len_mult(), 8);
  EXPECT_DOUBLE_EQ(cvt->len_ratio(), direct.len_ratio);
  EXPECT_DOUBLE_EQ(cvt->len_ratio(), 8.0);

  const int32_t len = 1024;
  std::vector<uint8_t> ours(static_cast<std::size_t>(len * cvt->len_mult()));
  std::vector<uint8_t> theirs(ours.size());
  for (int32_t i = 0; i < len; ++i)
    ours[static_cast<std::size_t>(i)] = theirs[static_cast<std::size_t>(i)] = static_cast<uint8_t>(
        128 + 100 * ((i / 25) % 2 ? 1 : -1) + i % 7);
  cvt->set_buf(pointer_from<NX_NATURAL_8_POINTER>(ours.data()));
  cvt->set_len(len);
  direct.buf = theirs.data();
  direct.len = len;

  ASSERT_EQ(sdl_convertaudio(pointer_to(cvt)), 0);
  ASSERT_EQ(SDL_ConvertAudio(&direct), 0);
  EXPECT_EQ(cvt->len_cvt(), direct.len_cvt);
  EXPECT_EQ(cvt->len_cvt(), len * 8);
  EXPECT_EQ(ours, theirs);
  // In the 16-bit stereo result, both channels of a frame carry the source's sample.
  int16_t first[2];
  std::memcpy(first, ours.data(), sizeof first);
  EXPECT_EQ(first[0], first[1]);
  EXPECT_NE(first[0], 0);
}

// The two formats and channel counts reach SDL in 32-bit slots with zero upper bits.
TEST_F(SdlAudioBinding, FormatsAndChannelsPassZeroExtended) {
  auto cvt = test_support::zeroed_record<SD_SDL_AUDIOCVT>();
  auto& probe = test_support::probes();
  probe.cvt_calls = 0;
  EXPECT_EQ(sdl_buildaudiocvt(pointer_to(cvt), AUDIO_S16MSB, 2, 44100, AUDIO_S16LSB, 1, 22050), 1);
  ASSERT_EQ(probe.cvt_calls, 1);
  const uint32_t expected[6] = {AUDIO_S16MSB, 2, 44100, AUDIO_S16LSB, 1, 22050};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(probe.cvt_slots[i], expected[i]) << "slot " << i;
  EXPECT_EQ(cvt->src_format(), AUDIO_S16MSB);
  EXPECT_EQ(cvt->needed(), 1);
}

}  // namespace
}  // namespace cadenza::bindings
