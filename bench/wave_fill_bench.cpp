// One fill_from_wave_stream of 4096 bytes against a plain loop that reads the same bytes
// with SDL's stream and mixes them with SDL_MixAudio (converting them first with SDL_ConvertAudio
// where the file's format is not the device's), in the same run. Both read from memory
// streams over the same file image and start again at the first sample at its end.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/dummy_device.h"
#include "engine/wave_stream.h"
#include "tests/support/audio_files.h"
#include "tests/support/signals.h"
#include "tests/support/temp_file.h"

using cadenza::engine::P_WAVESTREAM_STATIC;
using cadenza::engine::RwopsPtr;
using cadenza::engine::SpecArray;
using cadenza::interop::NX_INTEGER_8_ARRAY;
using cadenza::interop::NX_NATURAL_8_POINTER;
using cadenza::interop::pointer_from;
namespace files = cadenza::test_support;

namespace {

constexpr int32_t fill_length = 4096;
constexpr int32_t header_length = 44;
// 1,048,676 bytes make 256 direct fills of 4096 with 100 bytes left over, so the 257th read comes
// up short and takes the restart branch. The converting formats read 512 or 2048 bytes at a time
// and also end on a 100-byte rest.
constexpr std::size_t sample_bytes = (1 << 20) + 100;  // not a whole number of fills: the end is met
uint8_t destination[fill_length];

// The dummy device, and the WAV streams' output set to its format.
bool open_device() {
  // Runs once per process. A failed open is remembered too, so each later benchmark skips instead
  // of trying again.
  static const bool open = [] {
    if (!open_dummy_device()) return false;
    SDL_AudioSpec granted{};
    granted.freq = 44100;
    granted.format = AUDIO_S16LSB;
    granted.channels = 2;
    granted.samples = 1024;
    auto spec = cadenza::interop::array_of_size<SpecArray>(1);
    std::memcpy(spec->c_pointer(), &granted, sizeof granted);
    // Called on a temporary object, so the format has to outlast that instance to reach the one
    // each benchmark makes.
    P_WAVESTREAM_STATIC().prepare_wave_output(spec);
    return true;
  }();
  return open;
}

struct Format {
  uint16_t channels;
  uint32_t rate;
  uint16_t bits;
  uint16_t sdl_format;
};
constexpr Format device_format{2, 44100, 16, AUDIO_S16LSB};
constexpr Format mono_8_bit{1, 22050, 8, AUDIO_U8};
constexpr Format mono_16_bit{1, 44100, 16, AUDIO_S16LSB};

// Builds the image of a format on first use, outside the timed loops. The key is the address of
// the Format, not its contents, so callers pass the constants above. Adding a new format may move
// the stored strings, so a returned reference holds only until then; each benchmark asks for one
// image and is done with it before the next starts.
const std::string& file_image(const Format& f) {
  static std::vector<std::pair<const Format*, std::string>> images;
  for (auto& [format, bytes] : images)
    if (format == &f) return bytes;
  images.emplace_back(&f, files::wave_file(f.channels, f.rate, f.bits, files::pattern(sample_bytes)));
  return images.back().second;
}

void BM_fill_from_wave_stream(benchmark::State& state, const Format* format) {
  if (!open_device()) return state.SkipWithError(SDL_GetError());
  const std::string& image = file_image(*format);
  P_WAVESTREAM_STATIC wave;
  auto magic = cadenza::interop::array_of_size<NX_INTEGER_8_ARRAY>(5);
  std::memcpy(magic->c_pointer(), image.data(), 4);
  // The memory stream reads the image in place, so the image must stay alive until the stream is
  // released.
  auto stream = wave.open_wave_stream(pointer_from<RwopsPtr>(SDL_RWFromConstMem(image.data(), int(image.size()))),
                                      magic, 1);
  if (stream->is_null()) return state.SkipWithError(SDL_GetError());
  wave.begin_wave_stream(stream);
  const auto out = pointer_from<NX_NATURAL_8_POINTER>(destination);
  for (auto _ : state) {
    // A nonzero result marks the end of the samples, and the stream begins again within the timed
    // loop, as the plain loop's seek does.
    if (wave.fill_from_wave_stream(out, fill_length) != 0) wave.begin_wave_stream(stream);
  }
  wave.end_wave_stream();
  wave.release_wave_stream(stream);
}

void BM_plain_read_and_mix(benchmark::State& state, const Format* format) {
  if (!open_device()) return state.SkipWithError(SDL_GetError());
  const std::string& image = file_image(*format);
  SDL_RWops* rw = SDL_RWFromConstMem(image.data(), int(image.size()));
  SDL_AudioCVT cvt;
  SDL_BuildAudioCVT(&cvt, format->sdl_format, uint8_t(format->channels), int(format->rate), AUDIO_S16LSB, 2, 44100);
  // Source bytes that convert to one full fill: 8-bit mono at 22050 Hz grows eightfold, so 4096 /
  // 8 = 512.
  const int32_t source = cvt.needed ? int32_t(fill_length / cvt.len_ratio) : fill_length;
  // SDL_ConvertAudio works in place, so the buffer needs room for the grown data, not just the
  // bytes read.
  std::vector<Uint8> buffer(std::size_t(source * cvt.len_mult));
  cvt.buf = buffer.data();
  SDL_RWseek(rw, header_length, RW_SEEK_SET);
  for (auto _ : state) {
    const int n = SDL_RWread(rw, buffer.data(), 1, source);
    int mixed = n;
    if (cvt.needed) {
      // Set on every pass because a short read converts less: 100 bytes of 8-bit mono become 800
      // to mix.
      cvt.len = n;
      SDL_ConvertAudio(&cvt);
      mixed = cvt.len_cvt;
    }
    SDL_MixAudio(destination, buffer.data(), Uint32(mixed), SDL_MIX_MAXVOLUME);
    if (n < source) SDL_RWseek(rw, header_length, RW_SEEK_SET);
  }
  SDL_RWclose(rw);
}

BENCHMARK_CAPTURE(BM_plain_read_and_mix, direct, &device_format);
BENCHMARK_CAPTURE(BM_fill_from_wave_stream, direct, &device_format);
BENCHMARK_CAPTURE(BM_plain_read_and_mix, converting_8_bit_mono_22k, &mono_8_bit);
BENCHMARK_CAPTURE(BM_fill_from_wave_stream, converting_8_bit_mono_22k, &mono_8_bit);
BENCHMARK_CAPTURE(BM_plain_read_and_mix, converting_16_bit_mono_44k, &mono_16_bit);
BENCHMARK_CAPTURE(BM_fill_from_wave_stream, converting_16_bit_mono_44k, &mono_16_bit);

}  // namespace
