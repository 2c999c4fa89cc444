// The three ways a call crosses NX_ROUTINE, each against a plain C++ call in the same run:
// a direct call through an own closure's address (the path of the music fill routine), a
// foreign call with three arguments through libffi, and a native call into a closure of
// the audio-callback shape (pointer, pointer, 32-bit length), which SDL's audio thread
// makes once per buffer.

#include <benchmark/benchmark.h>

#include "bench/keep.h"

#include <cstdint>

#include "interop/basic_pointers.h"
#include "interop/nx_routine.h"
#include "interop/nx_void_pointer.h"

using cadenza::interop::NX_NATURAL_8_POINTER;
using cadenza::interop::NX_ROUTINE;
using cadenza::interop::NX_VOID_POINTER;
using cadenza::interop::pointer_from;
using cadenza::runtime::make_function;
using cadenza::runtime::make_procedure;
using cadenza::runtime::make_ref;
using cadenza::runtime::Ref;
using cadenza::runtime::Tuple;

namespace {

uint8_t stream[4096];
int32_t filled = 0;

extern "C" __attribute__((noinline)) int32_t add3(int32_t a, int32_t b, int32_t c) {
  asm volatile("");
  return a + b + c;
}

__attribute__((noinline)) void fill(void* user_data, uint8_t* buffer, int32_t length) {
  asm volatile("");
  filled += length + buffer[0] + (user_data ? 1 : 0);
}

// The routine object of the fill, over the operands the audio callback receives.
Ref<NX_ROUTINE> fill_closure() {
  static Ref<NX_ROUTINE> closure = [] {
    auto r = make_ref<NX_ROUTINE>();
    r->make(make_procedure<Ref<NX_VOID_POINTER>, Ref<NX_NATURAL_8_POINTER>, int32_t>(
        [](Ref<NX_VOID_POINTER> u, Ref<NX_NATURAL_8_POINTER> s, int32_t n) {
          fill(u->c_pointer(), static_cast<uint8_t*>(s->c_pointer()), n);
        }));
    return r;
  }();
  return closure;
}

void BM_plain_call(benchmark::State& state) {
  void (*f)(void*, uint8_t*, int32_t) = &fill;
  keep(f);
  for (auto _ : state) f(nullptr, stream, 4096);
}

void BM_direct_call_through_own_closure(benchmark::State& state) {
  auto r = pointer_from<NX_ROUTINE>(fill_closure()->c_pointer());
  auto user_data = pointer_from<NX_VOID_POINTER>(nullptr);
  auto buffer = pointer_from<NX_NATURAL_8_POINTER>(stream);
  for (auto _ : state) r->call(Tuple::of(user_data, buffer, int32_t{4096}));
}

void BM_plain_call_3_args(benchmark::State& state) {
  int32_t (*f)(int32_t, int32_t, int32_t) = &add3;
  keep(f);
  for (auto _ : state) {
    int32_t v = f(1, 2, 3);
    keep(v);
  }
}

void BM_foreign_call_3_args(benchmark::State& state) {
  auto r = pointer_from<NX_ROUTINE>(reinterpret_cast<void*>(&add3));
  for (auto _ : state) {
    int32_t v = r->integer_32_item(Tuple::of(int32_t{1}, int32_t{2}, int32_t{3}));
    keep(v);
  }
}

void BM_native_call_into_closure(benchmark::State& state) {
  auto f = reinterpret_cast<void (*)(void*, uint8_t*, int32_t)>(fill_closure()->c_pointer());
  keep(f);
  for (auto _ : state) f(nullptr, stream, 4096);
}

BENCHMARK(BM_plain_call);
BENCHMARK(BM_direct_call_through_own_closure);
BENCHMARK(BM_plain_call_3_args);
BENCHMARK(BM_foreign_call_3_args);
BENCHMARK(BM_native_call_into_closure);

}  // namespace
