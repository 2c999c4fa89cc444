// Element access through NX_INTEGER_16_POINTER against a raw int16_t* loop over the same
// buffer: the audio callback reads and writes samples this way.

#include <benchmark/benchmark.h>

#include "bench/keep.h"

#include <vector>

#include "interop/basic_pointers.h"

using cadenza::interop::NX_INTEGER_16_POINTER;
using cadenza::interop::pointer_from;

namespace {

constexpr int32_t samples = 4096;  // one stereo buffer of 1024 frames, twice over

std::vector<int16_t>& buffer() {
  static std::vector<int16_t> b(samples, 3);
  return b;
}

void BM_raw_read(benchmark::State& state) {
  int16_t* p = buffer().data();
  keep(p);
  for (auto _ : state) {
    int32_t sum = 0;
    for (int32_t i = 0; i < samples; ++i) sum += p[i];
    keep(sum);
  }
  state.SetItemsProcessed(state.iterations() * samples);
}

void BM_i_th(benchmark::State& state) {
  auto p = pointer_from<NX_INTEGER_16_POINTER>(buffer().data(), samples);
  for (auto _ : state) {
    int32_t sum = 0;
    for (int32_t i = 0; i < samples; ++i) sum += p->i_th(i);
    keep(sum);
  }
  state.SetItemsProcessed(state.iterations() * samples);
}

void BM_raw_write(benchmark::State& state) {
  int16_t* p = buffer().data();
  keep(p);
  for (auto _ : state) {
    for (int32_t i = 0; i < samples; ++i) p[i] = static_cast<int16_t>(i);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * samples);
}

void BM_set_i_th(benchmark::State& state) {
  auto p = pointer_from<NX_INTEGER_16_POINTER>(buffer().data(), samples);
  for (auto _ : state) {
    for (int32_t i = 0; i < samples; ++i) p->set_i_th(static_cast<int16_t>(i), i);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * samples);
}

// Through the base class the element size is chosen at run time; count() is the query.
void BM_count_virtual(benchmark::State& state) {
  cadenza::runtime::Ref<cadenza::interop::NX_POINTER> p = pointer_from<NX_INTEGER_16_POINTER>(buffer().data(), samples);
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
