// Reaching a field of channel i through NX_CLASS_POINTER [PD_CAD_CHANNEL] (plus (i), then
// item), as the audio callback does, against a plain struct pointer; and the cost of
// making the pointer object, whose element is resolved from the process-wide cache.

#include <benchmark/benchmark.h>

#include "bench/keep.h"

#include <cstring>
#include <vector>

#include "bindings/records/engine_records.h"
#include "interop/nx_class_pointer.h"
#include "interop/nx_void_pointer.h"

using cadenza::bindings::PD_CAD_CHANNEL;
using cadenza::interop::NX_CLASS_POINTER;
using cadenza::interop::pointer_from;

namespace {

struct Channel {  // the 60-byte channel record
  int32_t fields[15];
};
constexpr int32_t channels = 8;

std::vector<Channel>& table() {
  static std::vector<Channel> t(channels, Channel{{0, 1, 0, 0, 128}});
  return t;
}

// The `playing` field at offset 4, as the record's getter reads it.
int32_t playing_of(const PD_CAD_CHANNEL& channel) {
  int32_t v;
  std::memcpy(&v, static_cast<const char*>(channel.internal_c_pointer()) + 4, sizeof v);
  return v;
}

void BM_plain_struct_pointer(benchmark::State& state) {
  Channel* p = table().data();
  keep(p);
  for (auto _ : state) {
    int32_t sum = 0;
    for (int32_t i = 0; i < channels; ++i) sum += p[i].fields[1];
    keep(sum);
  }
  state.SetItemsProcessed(state.iterations() * channels);
}

void BM_class_pointer_plus_item(benchmark::State& state) {
  auto p = pointer_from<NX_CLASS_POINTER<PD_CAD_CHANNEL>>(table().data());
  for (auto _ : state) {
    int32_t sum = 0;
    for (int32_t i = 0; i < channels; ++i) sum += playing_of(*p->plus(i)->item());
    keep(sum);
  }
  state.SetItemsProcessed(state.iterations() * channels);
}

void BM_class_pointer_i_th(benchmark::State& state) {
  auto p = pointer_from<NX_CLASS_POINTER<PD_CAD_CHANNEL>>(table().data());
  for (auto _ : state) {
    int32_t sum = 0;
    for (int32_t i = 0; i < channels; ++i) sum += playing_of(*p->i_th(i));
    keep(sum);
  }
  state.SetItemsProcessed(state.iterations() * channels);
}

// Making a pointer object whose element needs no resolution: the baseline of the next.
void BM_make_void_pointer(benchmark::State& state) {
  void* address = table().data();
  for (auto _ : state) {
    auto p = pointer_from<cadenza::interop::NX_VOID_POINTER>(address);
    int32_t size = p->element_size();
    keep(size);
  }
}

// Making the pointer object: one allocation and one cache read for the element size.
void BM_make_class_pointer(benchmark::State& state) {
  void* address = table().data();
  for (auto _ : state) {
    auto p = pointer_from<NX_CLASS_POINTER<PD_CAD_CHANNEL>>(address);
    int32_t size = p->element_size();
    keep(size);
  }
}

BENCHMARK(BM_plain_struct_pointer);
BENCHMARK(BM_class_pointer_i_th);
BENCHMARK(BM_class_pointer_plus_item);
BENCHMARK(BM_make_void_pointer);
BENCHMARK(BM_make_class_pointer);

}  // namespace
