#include "tests/fuzz/wave_stream_fuzz.h"

#include <SDL.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/wave_stream.h"
#include "tests/support/memory_stream.h"

namespace cadenza::fuzz {

namespace {

using engine::P_WAVESTREAM_STATIC;
using engine::RwopsPtr;
using engine::SpecArray;
using interop::pointer_from;

// Fill lengths: the device buffer of 4096 bytes most often, and lengths that no conversion
// ratio divides. Each is above the largest ratio a conversion of at most 9 steps to a mono
// or stereo device has (512), so that every fill reads at least one byte.
constexpr int32_t fill_lengths[] = {4096, 4096, 4096, 1000, 777, 513};
constexpr int32_t largest_fill = 4096;
constexpr int32_t guard = 64;  // bytes on each side of the fill buffer that must stay as they were
constexpr uint8_t guard_byte = 0xA5;
// An input is slow by the processor time of the thread that handles it, not by the clock on
// the wall, which a loaded machine stretches at random.
constexpr double slow_input_seconds = 2.0;

// Device formats the streams are converted to: the usual rates and the powers of two that
// SDL's rate doubling reaches exactly, mono and stereo, 8 and 16 bits of either sign and
// byte order.
constexpr int32_t device_rates[] = {8192, 16384, 32768, 65536, 44100, 22050, 48000, 11025, 8000, 96000};
constexpr uint16_t device_formats[] = {AUDIO_U8, AUDIO_S8, AUDIO_S16LSB, AUDIO_S16MSB};
constexpr int32_t device_channels[] = {1, 2};

struct Output {
  int32_t rate;
  uint16_t format;
  int32_t channels;
};

// FNV-1a of the input: the device format and the fill length come from the bytes, so that an
// input written out by a failure fails again when run alone.
uint32_t input_hash(const uint8_t* data, std::size_t size) {
  uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

Output output_for(uint32_t hash) {
  const uint32_t rate = hash % std::size(device_rates);
  const uint32_t format = hash / std::size(device_rates) % std::size(device_formats);
  const uint32_t channels = hash / std::size(device_rates) / std::size(device_formats) % std::size(device_channels);
  return {device_rates[rate], device_formats[format], device_channels[channels]};
}

int32_t fill_length_for(uint32_t hash) { return fill_lengths[(hash >> 16) % std::size(fill_lengths)]; }

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The failing input goes to a file named after the process: runs of both builds may fail
// at once.
[[noreturn]] void violation(const char* what, const uint8_t* data, std::size_t size) {
  const std::string path = "/tmp/wave_fuzz_failure_" + std::to_string(getpid()) + ".bin";
  const Output o = output_for(input_hash(data, size));
  std::fprintf(stderr,
               "wave fuzz: %s at a device of %d Hz, format 0x%04X, %d channels (input of %zu bytes written to %s)\n",
               what, o.rate, o.format, o.channels, size, path.c_str());
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  std::abort();
}

void use_output(P_WAVESTREAM_STATIC& wave, const Output& o) {
  auto spec = interop::array_of_size<SpecArray>(1);
  auto record = spec->item();
  record->set_freq(o.rate);
  record->set_format(o.format);
  record->set_channels(o.channels);
  record->set_samples(1024);
  wave.prepare_wave_output(spec);
}

// Fills until the stream ends; a stream whose position stops short of its end would never
// end, so the count of fills is bounded by the bytes the input holds.
uint64_t fill_to_the_end(P_WAVESTREAM_STATIC& wave, int32_t fill_length, const uint8_t* data, std::size_t size) {
  std::vector<uint8_t> buffer(largest_fill + 2 * guard, guard_byte);
  const uint64_t most = size + 16;
  uint64_t fills = 0;
  while (wave.wave_stream_active()) {
    if (++fills > most) violation("the stream never ended", data, size);
    std::memset(buffer.data() + guard, 0, fill_length);
    const int32_t left = wave.fill_from_wave_stream(pointer_from<interop::NX_NATURAL_8_POINTER>(buffer.data() + guard),
                                                    fill_length);
    if (left < 0 || left > fill_length) violation("a fill left a count outside the request", data, size);
    for (int32_t i = 0; i < guard; ++i) {
      if (buffer[std::size_t(i)] != guard_byte || buffer[std::size_t(guard + fill_length + i)] != guard_byte)
        violation("a fill wrote outside its buffer", data, size);
    }
  }
  return fills;
}

}  // namespace

WaveFuzzStats& wave_fuzz_stats() {
  static WaveFuzzStats stats;
  return stats;
}

}  // namespace cadenza::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace cadenza;
  using namespace cadenza::fuzz;
  WaveFuzzStats& stats = wave_fuzz_stats();
  const double began = thread_seconds();
  engine::P_WAVESTREAM_STATIC wave;
  const uint32_t hash = input_hash(data, size);
  const Output output = output_for(hash);
  use_output(wave, output);
  const int32_t free_source = int32_t(size & 1);
  ++stats.inputs;
  ++stats.by_device_rate[output.rate].inputs;

  test_support::MemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  // The magic, as the music loader reads it: four bytes, the stream put back.
  char magic_bytes[5] = {};
  if (SDL_RWread(stream.rw(), magic_bytes, 1, 4) != 4) return 0;
  SDL_RWseek(stream.rw(), 0, RW_SEEK_SET);
  auto magic = interop::array_of_size<interop::NX_INTEGER_8_ARRAY>(5);
  std::memcpy(magic->c_pointer(), magic_bytes, 5);

  SDL_ClearError();
  auto opened = wave.open_wave_stream(pointer_from<engine::RwopsPtr>(stream.rw()), magic, free_source);
  if (opened->is_null()) {
    const std::string text = SDL_GetError();
    if (text.empty()) violation("a refusal without an error text", data, size);
    if (stream.closes() != free_source) violation("a refusal closed the stream wrongly", data, size);
    ++stats.refusals[text];
  } else {
    ++stats.opened;
    ++stats.by_device_rate[output.rate].opened;
    wave.begin_wave_stream(opened);
    const int32_t length = fill_length_for(hash);
    const uint64_t fills = fill_to_the_end(wave, length, data, size);
    stats.fills += fills;
    if (fills > stats.most_fills) stats.most_fills = fills;
    wave.end_wave_stream();
    wave.release_wave_stream(opened);
    if (stream.closes() != free_source) violation("the release closed the stream wrongly", data, size);
  }
  if (stream.uses_after_close() != 0) violation("the stream was used after its close", data, size);

  const double seconds = thread_seconds() - began;
  if (seconds > stats.slowest_seconds) stats.slowest_seconds = seconds;
  if (seconds > slow_input_seconds) violation("an input took too long", data, size);
  return 0;
}
