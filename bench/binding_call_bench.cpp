// What a typed binding call costs against the C call it wraps, each pair in the same run:
// SDL_MixAudio of one 4096-byte buffer through S_SDL_SDL_AUDIO_STATIC, and a 4096-byte read
// through the byte stream's `read` address (a foreign call through NX_ROUTINE, with the
// record getter that makes the function pointer object) against rw->read. These are the
// engine's per-buffer calls on SDL's audio thread.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench/dummy_device.h"
#include "bench/keep.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bindings/natives/natives.h"
#include "bindings/records/records.h"

using cadenza::bindings::S_SDL_SDL_AUDIO_STATIC;
using cadenza::bindings::SD_SDL_RWOPS;
using cadenza::interop::NX_CLASS_POINTER;
using cadenza::interop::NX_NATURAL_8_POINTER;
using cadenza::interop::NX_POINTER;
using cadenza::interop::NX_ROUTINE;
using cadenza::interop::pointer_from;
using cadenza::runtime::Ref;
using cadenza::runtime::Tuple;

namespace {

constexpr int32_t buffer_size = 4096;
uint8_t destination[buffer_size];
uint8_t source[buffer_size];
uint8_t file_image[buffer_size];

bool open_device() {
  static const bool open = [] {
    for (int32_t i = 0; i < buffer_size; ++i) source[i] = static_cast<uint8_t>(i * 13);
    return open_dummy_device();
  }();
  return open;
}

struct Module : S_SDL_SDL_AUDIO_STATIC {};

void BM_mixaudio_plain(benchmark::State& state) {
  if (!open_device()) return state.SkipWithError(SDL_GetError());
  void (*mix)(Uint8*, const Uint8*, Uint32, int) = &SDL_MixAudio;
  keep(mix);
  for (auto _ : state) mix(destination, source, buffer_size, 64);
}

void BM_mixaudio_binding(benchmark::State& state) {
  if (!open_device()) return state.SkipWithError(SDL_GetError());
  Module module;
  const Ref<NX_POINTER> to = pointer_from<NX_NATURAL_8_POINTER>(destination);
  const Ref<NX_POINTER> from = pointer_from<NX_NATURAL_8_POINTER>(source);
  for (auto _ : state) module.sdl_mixaudio(to, from, buffer_size, 64);
}

// A memory stream over the image; every iteration seeks back to its start directly, in both
// loops alike, and reads the whole image.
SDL_RWops* memory_stream() {
  SDL_RWops* rw = SDL_RWFromMem(file_image, buffer_size);
  if (!rw) std::abort();
  return rw;
}

void BM_rw_read_plain(benchmark::State& state) {
  SDL_RWops* rw = memory_stream();
  for (auto _ : state) {
    SDL_RWseek(rw, 0, RW_SEEK_SET);
    int n = rw->read(rw, destination, 1, buffer_size);
    keep(n);
  }
  SDL_RWclose(rw);
}

void BM_rw_read_foreign_through_getter(benchmark::State& state) {
  SDL_RWops* rw = memory_stream();
  auto stream = pointer_from<NX_CLASS_POINTER<SD_SDL_RWOPS>>(rw);
  Ref<SD_SDL_RWOPS> ops = stream->item();
  const Ref<NX_POINTER> buffer = pointer_from<NX_NATURAL_8_POINTER>(destination);
  for (auto _ : state) {
    SDL_RWseek(rw, 0, RW_SEEK_SET);
    int32_t n = ops->read()->integer_32_item(Tuple::of(Ref<NX_POINTER>(stream), buffer, int32_t{1}, buffer_size));
    keep(n);
  }
  SDL_RWclose(rw);
}

// The same foreign call with the function pointer object made once, outside the loop.
void BM_rw_read_foreign_held(benchmark::State& state) {
  SDL_RWops* rw = memory_stream();
  auto stream = pointer_from<NX_CLASS_POINTER<SD_SDL_RWOPS>>(rw);
  Ref<NX_ROUTINE> read = stream->item()->read();
  const Ref<NX_POINTER> buffer = pointer_from<NX_NATURAL_8_POINTER>(destination);
  for (auto _ : state) {
    SDL_RWseek(rw, 0, RW_SEEK_SET);
    int32_t n = read->integer_32_item(Tuple::of(Ref<NX_POINTER>(stream), buffer, int32_t{1}, buffer_size));
    keep(n);
  }
  SDL_RWclose(rw);
}

BENCHMARK(BM_mixaudio_plain);
BENCHMARK(BM_mixaudio_binding);
BENCHMARK(BM_rw_read_plain);
BENCHMARK(BM_rw_read_foreign_through_getter);
BENCHMARK(BM_rw_read_foreign_held);

}  // namespace
