#pragma once
// What the mixer tests share: a device opened on SDL's dummy driver and then paused, so
// that the test calls the audio callback itself; channel fields without setters written at
// their offsets; chunks, effect nodes and closures built by the test.

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "disk_device.h"
#include "engine/mixer.h"
#include "engine/music.h"
#include "reference_mix.h"
#include "runtime/routine.h"

namespace cadenza::test_support {

using bindings::PD_CAD_CHANNEL;
using bindings::PD_CAD_CHUNK;
using engine::ChannelPtr;
using engine::ChunkPtr;
using engine::EffectPtr;
using engine::MusicPtr;
using engine::P_MIXER_STATIC;
using engine::P_MUSIC_STATIC;
using interop::NX_NATURAL_8_POINTER;
using interop::NX_ROUTINE;
using interop::NX_VOID_POINTER;
using interop::pointer_from;
using runtime::make_ref;
using runtime::Ref;

// Byte offsets of the channel fields that have no setter.
constexpr int32_t tag_offset = 24;
constexpr int32_t fade_length_offset = 48;
constexpr int32_t ticks_fade_offset = 52;

// The format the player opens: 44.1 kHz, signed 16-bit little-endian, stereo.
constexpr int32_t frequency = 44100;
constexpr uint16_t s16 = AUDIO_S16LSB;
constexpr uint16_t u8 = AUDIO_U8;
constexpr int32_t stereo = 2;
constexpr int32_t frames = 1024;
static_assert(buffer_bytes == frames * 4);  // one buffer of the player's format, in bytes

inline void put_u32(const Ref<PD_CAD_CHANNEL>& channel, int32_t offset, uint32_t value) {
  std::memcpy(static_cast<unsigned char*>(channel->c_pointer()) + offset, &value, sizeof value);
}
inline int32_t get_i32(const Ref<PD_CAD_CHANNEL>& channel, int32_t offset) {
  int32_t value;
  std::memcpy(&value, static_cast<unsigned char*>(channel->c_pointer()) + offset, sizeof value);
  return value;
}

inline Ref<NX_VOID_POINTER> address_of(void* p) { return pointer_from<NX_VOID_POINTER>(p); }
inline Ref<NX_NATURAL_8_POINTER> bytes_at(void* p) { return pointer_from<NX_NATURAL_8_POINTER>(p); }

// Signed 16-bit stereo samples: a ramp that is never 0, so that every byte is seen.
inline std::vector<uint8_t> ramp_samples(int32_t bytes, int16_t start = 1000) {
  std::vector<uint8_t> out(static_cast<std::size_t>(bytes));
  for (int32_t i = 0; i + 1 < bytes; i += 2) {
    const auto s = static_cast<int16_t>(start + (i / 2) * 7 % 20000);
    std::memcpy(&out[static_cast<std::size_t>(i)], &s, 2);
  }
  return out;
}

// What SDL_MixAudio makes of `source` at `volume` mixed into `into`, in the open format.
inline std::vector<uint8_t> mixed(std::vector<uint8_t> into, int32_t at, const uint8_t* source, int32_t n,
                                  int32_t volume) {
  SDL_MixAudio(into.data() + at, source, static_cast<Uint32>(n), volume);
  return into;
}

// A chunk record with an owned block over samples the test keeps.
struct TestChunk {
  std::vector<uint8_t> samples;
  Ref<PD_CAD_CHUNK> record = runtime::make_ref<PD_CAD_CHUNK>();

  explicit TestChunk(std::vector<uint8_t> bytes, uint8_t volume = 128) : samples(std::move(bytes)) {
    record->make();
    auto* block = static_cast<unsigned char*>(record->c_pointer());
    std::memset(block, 0, PD_CAD_CHUNK::c_size);
    uint8_t* buffer = samples.data();
    const auto length = static_cast<int32_t>(samples.size());
    std::memcpy(block + 4, &buffer, 4);
    std::memcpy(block + 8, &length, 4);
    block[12] = volume;
  }
  int32_t length() const { return static_cast<int32_t>(samples.size()); }
  uint8_t* data() { return samples.data(); }
};

// Starts `channel` on `chunk` from its first byte with `looping` further passes.
inline void start_channel(const Ref<PD_CAD_CHANNEL>& channel, TestChunk& chunk, int32_t looping = 0) {
  channel->set_chunk(address_of(chunk.record->c_pointer()));
  channel->set_samples(bytes_at(chunk.data()));
  channel->set_playing(chunk.length());
  channel->set_looping(looping);
}

// An effect node from malloc, as whoever registers an effect makes it; the mixer frees it.
inline void* effect_node(void* effect, void* done, void* user_data, void* next = nullptr) {
  void* node = std::malloc(bindings::PD_CAD_EFFECTINFO::c_size);
  void* fields[4] = {effect, done, user_data, next};
  std::memcpy(node, fields, sizeof fields);
  return node;
}

using EffectBody = std::function<void(int32_t channel, uint8_t* buffer, int32_t length, void* user_data)>;
using DoneBody = std::function<void(int32_t channel, void* user_data)>;
using FillBody = std::function<void(void* user_data, uint8_t* stream, int32_t length)>;

// Closures of the test in the native shapes of the effect, done, finished and fill functions.
inline Ref<NX_ROUTINE> closure(const Ref<runtime::Routine>& routine) {
  auto r = runtime::make_ref<NX_ROUTINE>();
  r->make(routine);
  return r;
}
inline Ref<NX_ROUTINE> effect_closure(EffectBody body) {
  return closure(runtime::make_procedure<int32_t, Ref<NX_NATURAL_8_POINTER>, int32_t, Ref<NX_VOID_POINTER>>(
      [body](int32_t channel, const Ref<NX_NATURAL_8_POINTER>& buffer, int32_t length,
             const Ref<NX_VOID_POINTER>& data) {
        body(channel, static_cast<uint8_t*>(buffer->c_pointer()), length, data->c_pointer());
      }));
}
inline Ref<NX_ROUTINE> done_closure(DoneBody body) {
  return closure(runtime::make_procedure<int32_t, Ref<NX_VOID_POINTER>>(
      [body](int32_t channel, const Ref<NX_VOID_POINTER>& data) { body(channel, data->c_pointer()); }));
}
inline Ref<NX_ROUTINE> finished_closure(std::function<void(int32_t)> body) {
  return closure(runtime::make_procedure<int32_t>([body](int32_t channel) { body(channel); }));
}
inline Ref<NX_ROUTINE> fill_closure(FillBody body) {
  return closure(runtime::make_procedure<Ref<NX_VOID_POINTER>, Ref<NX_NATURAL_8_POINTER>, int32_t>(
      [body](const Ref<NX_VOID_POINTER>& data, const Ref<NX_NATURAL_8_POINTER>& stream, int32_t length) {
        body(data->c_pointer(), static_cast<uint8_t*>(stream->c_pointer()), length);
      }));
}

// A test on the dummy driver that leaves the device closed and the hooks empty.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void TearDown() override {
    mixer.channel_finished_routine()->put(pointer_from<NX_ROUTINE>(nullptr));
    mixer.post_process_routine()->put(pointer_from<NX_ROUTINE>(nullptr));
    close_completely();
  }

  void close_completely() {
    while (mixer.audio_open_count()->item() != 0) mixer.close_audio_device();
  }

  // Opens the player's format and stops SDL from calling the callback, so that the test
  // calls it itself with nothing running beside it. SDL's thread reads the pause flag before
  // each buffer and then waits for the lock: a pause set from here could come just after
  // that read and let one more callback in, later. So SDL's thread pauses itself, from
  // within a callback; once the lock is had that callback is over, and it was the last.
  void open_paused() {
    std::atomic<bool> paused{false};
    mixer.post_process_routine()->put(fill_closure([&paused](void*, uint8_t*, int32_t) {
      SDL_PauseAudio(1);
      paused = true;
    }));
    ASSERT_EQ(mixer.open_audio_device(frequency, s16, stereo, frames), 0);
    const bool done = wait_until([&] { return paused.load(); });
    SDL_LockAudio();
    mixer.post_process_routine()->put(pointer_from<NX_ROUTINE>(nullptr));
    SDL_UnlockAudio();
    ASSERT_TRUE(done) << "SDL's thread never called the callback";
  }

  Ref<PD_CAD_CHANNEL> channel(int32_t i) { return mixer.channel_table()->item()->i_th(i); }

  void fill(std::vector<uint8_t>& buffer) {
    mixer.fill_audio_buffer(address_of(nullptr), bytes_at(buffer.data()), static_cast<int32_t>(buffer.size()));
  }

  P_MIXER_STATIC mixer;
};

}  // namespace cadenza::test_support
