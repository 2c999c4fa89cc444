// Element access through NX_INTEGER_16_POINTER against a raw int16_t* loop over the same
// buffer: the audio callback reads and writes samples this way. Each loop sits in a
// function of its own, so that both get the same register allocation.

#include <benchmark/benchmark.h>

#include "bench/keep.h"

#include <vector>

#include "interop/basic_pointers.h"

using cadenza::interop::NX_INTEGER_16_POINTER;
using cadenza::interop::NX_POINTER;
using cadenza::interop::pointer_from;
using cadenza::runtime::Ref;

namespace {

constexpr int32_t samples = 4096;  // one stereo buffer of 1024 frames, twice over

std::vector<int16_t>& buffer() {
  static std::vector<int16_t> b(samples, 3);
  return b;
}

__attribute__((noinline)) int32_t sum_raw(const int16_t* p, int32_t n) {
  int32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += p[i];
  return sum;
}

__attribute__((noinline)) int32_t sum_i_th(const NX_INTEGER_16_POINTER& p, int32_t n) {
  int32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += p.i_th(i);
  return sum;
}

__attribute__((noinline)) void fill_raw(int16_t* p, int32_t n) {
  for (int32_t i = 0; i < n; ++i) p[i] = static_cast<int16_t>(i);
}

__attribute__((noinline)) void fill_set_i_th(const NX_INTEGER_16_POINTER& p, int32_t n) {
  for (int32_t i = 0; i < n; ++i) p.set_i_th(static_cast<int16_t>(i), i);
}

void BM_raw_read(benchmark::State& state) {
  for (auto _ : state) {
    int32_t sum = sum_raw(buffer().data(), samples);
    keep(sum);
  }
  state.SetItemsProcessed(state.iterations() * samples);
}

void BM_i_th(benchmark::State& state) {
  auto p = pointer_from<NX_INTEGER_16_POINTER>(buffer().data(), samples);
  for (auto _ : state) {
    int32_t sum = sum_i_th(*p, samples);
    keep(sum);
  }
  state.SetItemsProcessed(state.iterations() * samples);
}

void BM_raw_write(benchmark::State& state) {
  for (auto _ : state) {
    fill_raw(buffer().data(), samples);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * samples);
}

void BM_set_i_th(benchmark::State& state) {
  auto p = pointer_from<NX_INTEGER_16_POINTER>(buffer().data(), samples);
  for (auto _ : state) {
    fill_set_i_th(*p, samples);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * samples);
}

// Through the base class the element size is chosen at run time; count() is the query.
void BM_count_virtual(benchmark::State& state) {
  Ref<NX_POINTER> p = pointer_from<NX_INTEGER_16_POINTER>(buffer().data(), samples);
  for (auto _ : state) {
    int32_t n = p->count();
    keep(n);
  }
}

BENCHMARK(BM_raw_read);
BENCHMARK(BM_i_th);
BENCHMARK(BM_raw_write);
BENCHMARK(BM_set_i_th);
BENCHMARK(BM_count_virtual);

}  // namespace
