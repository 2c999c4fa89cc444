// One audio callback of 1024 stereo frames with no music and every channel idle - the
// work SDL's audio thread does for every buffer while nothing plays - against a plain C++
// loop doing the same: a call of the music fill, which finds no music (the music is not
// paused, so the callback hands the buffer over), the clock, the four fields of 8 channel
// structures that the callback tests, then an empty post-mix list and no hook.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/keep.h"
#include "engine/mixer.h"

using cadenza::engine::P_MIXER_STATIC;
using cadenza::interop::NX_NATURAL_8_POINTER;
using cadenza::interop::NX_VOID_POINTER;
using cadenza::interop::pointer_from;

namespace {

constexpr int32_t buffer_bytes = 1024 * 4;

// The fields of one channel that an idle callback reads, in the channel record's layout.
struct PlainChannel {
  void* chunk;
  int32_t playing;
  int32_t paused;
  void* samples;
  int32_t volume;
  int32_t looping;
  int32_t tag;
  uint32_t expire;
  uint32_t start_time;
  int32_t fading;
  int32_t rest[5];
};
static_assert(sizeof(PlainChannel) == 60);

void* current_music = nullptr;

// The plain music fill: nothing to mix without a current music.
__attribute__((noinline)) void plain_music_fill(void*, uint8_t* stream, int32_t length) {
  if (current_music) stream[0] = static_cast<uint8_t>(length);
}

// What the plain loop reads besides the channels.
struct PlainMixer {
  int32_t music_running = 1;
  void (*music_fill)(void*, uint8_t*, int32_t) = &plain_music_fill;
  int32_t channel_count = 8;
  PlainChannel* channels = nullptr;
  void* post_effects = nullptr;
  void (*post_process)(void*, uint8_t*, int32_t) = nullptr;
};

__attribute__((noinline)) int32_t plain_fill(PlainMixer& m, uint8_t* stream, int32_t length) {
  int32_t work = 0;
  if (m.music_running != 0) m.music_fill(nullptr, stream, length);
  const uint32_t ticks = SDL_GetTicks();
  for (int32_t i = 0; i < m.channel_count; ++i) {
    PlainChannel& c = m.channels[i];
    if (c.paused != 0) continue;
    if (c.expire != 0 && c.expire < ticks)
      work += 1;
    else if (c.fading != 0)
      work += 2;
    if (c.playing > 0) work += length;
  }
  if (m.post_effects) work += 3;
  if (m.post_process) m.post_process(nullptr, stream, length);
  return work;
}

void BM_plain_idle_fill(benchmark::State& state) {
  std::vector<PlainChannel> channels(8, PlainChannel{});
  PlainMixer m;
  m.channels = channels.data();
  std::vector<uint8_t> stream(buffer_bytes);
  PlainMixer* mixer = &m;
  for (auto _ : state) {
    keep(mixer);
    int32_t work = plain_fill(*mixer, stream.data(), buffer_bytes);
    keep(work);
  }
}

// Opens the dummy device and keeps SDL's thread from calling the callback, so that only
// the benchmark loop does.
bool open_paused(P_MIXER_STATIC& mixer, benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (mixer.open_audio_device(44100, AUDIO_S16LSB, 2, 1024) != 0) {
    state.SkipWithError("the dummy audio device did not open");
    return false;
  }
  SDL_PauseAudio(1);
  SDL_LockAudio();
  SDL_UnlockAudio();
  return true;
}

void BM_mixer_idle_fill(benchmark::State& state) {
  P_MIXER_STATIC mixer;
  if (!open_paused(mixer, state)) return;
  std::vector<uint8_t> stream(buffer_bytes);
  auto user_data = pointer_from<NX_VOID_POINTER>(nullptr);
  auto buffer = pointer_from<NX_NATURAL_8_POINTER>(stream.data());
  for (auto _ : state) mixer.fill_audio_buffer(user_data, buffer, buffer_bytes);
  mixer.close_audio_device();
}

// The same callback entered as SDL enters it: a native call of the closure's address.
void BM_mixer_idle_fill_through_closure(benchmark::State& state) {
  P_MIXER_STATIC mixer;
  if (!open_paused(mixer, state)) return;
  std::vector<uint8_t> stream(buffer_bytes);
  auto callback = reinterpret_cast<void (*)(void*, uint8_t*, int)>(mixer.audio_callback_routine()->c_pointer());
  keep(callback);
  for (auto _ : state) callback(nullptr, stream.data(), buffer_bytes);
  mixer.close_audio_device();
}

}  // namespace

BENCHMARK(BM_plain_idle_fill);
BENCHMARK(BM_mixer_idle_fill);
BENCHMARK(BM_mixer_idle_fill_through_closure);
