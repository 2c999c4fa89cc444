// The cost of one audio buffer of 1024 stereo frames, as SDL's thread asks for it: the
// native call into the mixer's callback closure (fill_audio_buffer, which mixes the
// current music and visits the idle channels), against a plain C++ loop doing the same
// work straight over SDL, libsoxr and smpeg, in the same run. Four musics: a WAV in the
// device's format (no conversion), a WAV that SDL converts (8-bit mono 22.05 kHz), a 48 kHz
// WAV that the resampler takes (16-bit stereo), and an MP3.
//
// The device is opened with SDL's dummy driver and paused, so that only the benchmark
// thread fills buffers.

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <smpeg.h>
#include <soxr.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/keep.h"
#include "engine/mixer.h"
#include "engine/music.h"
#include "tests/support/audio_files.h"
#include "tests/support/lame.h"
#include "tests/support/smpeg_decode.h"
#include "tests/support/temp_file.h"

namespace {

using cadenza::engine::MusicPtr;
using cadenza::engine::P_MIXER_STATIC;
using cadenza::engine::P_MUSIC_STATIC;
using cadenza::interop::NX_UTILITIES;
using cadenza::runtime::Ref;

constexpr int buffer_bytes = 4096;
alignas(16) uint8_t stream[buffer_bytes];

// The tone files, made once; they go when the process ends.
struct Files {
  cadenza::test_support::TempFile direct{"direct.wav", cadenza::test_support::tone_wave(20, 2, 44100, 16)};
  cadenza::test_support::TempFile converting{"converting.wav", cadenza::test_support::tone_wave(20, 1, 22050, 8)};
  cadenza::test_support::TempFile resampled{"resampled.wav", cadenza::test_support::tone_wave(20, 2, 48000, 16)};
  cadenza::test_support::TempFile mp3{"tone.mp3"};
  Files() { cadenza::test_support::encode_mp3(direct.path(), mp3.path(), 192); }
};

const Files& files() {
  static Files f;
  return f;
}

// The device open and paused: the benchmark thread is the only one filling.
void open_paused_device() {
  static bool open = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (P_MIXER_STATIC().open_audio_device(44100, AUDIO_S16LSB, 2, 1024) != 0) return false;
    SDL_PauseAudio(1);
    return true;
  }();
  if (!open) std::abort();
}

using Callback = void (*)(void*, uint8_t*, int);

// The engine: the music started with endless loops, each buffer one native call into the
// callback closure, as SDL makes it.
void engine_fill(benchmark::State& state, const std::string& path) {
  open_paused_device();
  auto music = P_MUSIC_STATIC().load_music_file(NX_UTILITIES::c_string_literal(path));
  if (music->is_null() || P_MUSIC_STATIC().start_music(music, -1) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  auto callback = reinterpret_cast<Callback>(P_MIXER_STATIC().audio_callback_routine()->c_pointer());
  // Held as SDL holds it around each callback.
  SDL_LockAudio();
  for (auto _ : state) {
    std::memset(stream, 0, sizeof stream);
    callback(nullptr, stream, buffer_bytes);
    uint8_t* p = stream;
    keep(p);
  }
  SDL_UnlockAudio();
  P_MUSIC_STATIC().stop_music();
  P_MUSIC_STATIC().release_music(music);
}

// The plain loop over SDL: read the next piece of the samples (from the start again at
// their end), convert it when the format differs, mix it into the buffer.
void plain_wav_fill(benchmark::State& state, const std::string& path, Uint16 format, int channels, int rate,
                    int data_bytes) {
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  const int start = 44, stop = start + data_bytes;
  SDL_AudioCVT cvt;
  SDL_BuildAudioCVT(&cvt, format, static_cast<Uint8>(channels), rate, AUDIO_S16LSB, 2, 44100);
  const int source = cvt.needed ? static_cast<int>(buffer_bytes / cvt.len_ratio) : buffer_bytes;
  std::vector<Uint8> work(static_cast<std::size_t>(source) * (cvt.needed ? cvt.len_mult : 1));
  SDL_RWseek(rw, start, RW_SEEK_SET);
  for (auto _ : state) {
    std::memset(stream, 0, sizeof stream);
    if (SDL_RWtell(rw) + source > stop) SDL_RWseek(rw, start, RW_SEEK_SET);
    const int n = SDL_RWread(rw, work.data(), 1, source);
    if (cvt.needed) {
      cvt.buf = work.data();
      cvt.len = n;
      SDL_ConvertAudio(&cvt);
      SDL_MixAudio(stream, work.data(), static_cast<Uint32>(cvt.len_cvt), SDL_MIX_MAXVOLUME);
    } else {
      SDL_MixAudio(stream, work.data(), static_cast<Uint32>(n), SDL_MIX_MAXVOLUME);
    }
    uint8_t* p = stream;
    keep(p);
  }
  SDL_RWclose(rw);
}

// The plain loop over SDL and libsoxr, as a C program would resample: SDL converts the
// format and channels at the file's rate (nothing, when they are the device's), and soxr,
// made as the engine makes it (high quality, 16-bit, no dither, one thread), makes the rate
// change. Input is read as the output needs it; at the data's end soxr's delay is flushed,
// then it is cleared and reading starts again.
void plain_resampled_fill(benchmark::State& state, const std::string& path, Uint16 format, int channels, int rate,
                          int data_bytes) {
  constexpr int frames = buffer_bytes / 4;
  constexpr int chunk_frames = 2048;
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  const int start = 44, stop = start + data_bytes;
  const int frame_bytes = channels * (format & 0xFF) / 8;
  SDL_AudioCVT cvt;
  SDL_BuildAudioCVT(&cvt, format, static_cast<Uint8>(channels), rate, AUDIO_S16SYS, 2, rate);
  std::vector<Uint8> work(static_cast<std::size_t>(chunk_frames * frame_bytes) * (cvt.needed ? cvt.len_mult : 1));
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  std::unique_ptr<soxr, void (*)(soxr_t)> resampler(soxr_create(rate, 44100, 2, nullptr, &io, &quality, &runtime),
                                                    [](soxr_t s) { soxr_delete(s); });
  std::vector<int16_t> out(frames * 2);
  const int16_t* pending = nullptr;
  std::size_t pending_frames = 0;
  bool ended = false;
  SDL_RWseek(rw, start, RW_SEEK_SET);
  for (auto _ : state) {
    std::memset(stream, 0, sizeof stream);
    std::size_t made = 0;
    while (made < frames) {
      if (pending_frames == 0 && !ended) {
        const int wanted = std::min(chunk_frames, static_cast<int>((frames - made) * rate / 44100) + 1);
        const int n = std::min(wanted, (stop - static_cast<int>(SDL_RWtell(rw))) / frame_bytes);
        const int got = n > 0 ? SDL_RWread(rw, work.data(), frame_bytes, n) : 0;
        if (cvt.needed && got > 0) {
          cvt.buf = work.data();
          cvt.len = got * frame_bytes;
          SDL_ConvertAudio(&cvt);
        }
        pending = reinterpret_cast<const int16_t*>(work.data());
        pending_frames = static_cast<std::size_t>(std::max(got, 0));
        ended = got <= 0;
      }
      std::size_t used = 0, done = 0;
      if (pending_frames > 0) {
        soxr_process(resampler.get(), pending, pending_frames, &used, out.data() + made * 2, frames - made, &done);
        pending += used * 2;
        pending_frames -= used;
      } else {
        soxr_process(resampler.get(), nullptr, 0, nullptr, out.data() + made * 2, frames - made, &done);
        if (done == 0) {  // the delay is spent: the music starts again
          soxr_clear(resampler.get());
          SDL_RWseek(rw, start, RW_SEEK_SET);
          ended = false;
        }
      }
      made += done;
    }
    SDL_MixAudio(stream, reinterpret_cast<const Uint8*>(out.data()), buffer_bytes, SDL_MIX_MAXVOLUME);
    uint8_t* p = stream;
    keep(p);
  }
  SDL_RWclose(rw);
}

// The plain loop over smpeg: decode the next buffer, rewinding at the end.
void plain_mp3_fill(benchmark::State& state, const std::string& path) {
  SMPEG* mpeg = cadenza::test_support::smpeg_for_device(path);
  SMPEG_enableaudio(mpeg, 1);
  SMPEG_enablevideo(mpeg, 0);
  SMPEG_setvolume(mpeg, 100);
  SMPEG_play(mpeg);
  for (auto _ : state) {
    std::memset(stream, 0, sizeof stream);
    int done = SMPEG_playAudio(mpeg, stream, buffer_bytes);
    if (done < buffer_bytes) {
      SMPEG_rewind(mpeg);
      SMPEG_play(mpeg);
      done += SMPEG_playAudio(mpeg, stream + done, buffer_bytes - done);
    }
    keep(done);
  }
  SMPEG_delete(mpeg);
}

void BM_WavDirect_Engine(benchmark::State& state) { engine_fill(state, files().direct.path()); }
void BM_WavDirect_Plain(benchmark::State& state) {
  plain_wav_fill(state, files().direct.path(), AUDIO_S16LSB, 2, 44100, 20 * 44100 * 4);
}
void BM_WavConverting_Engine(benchmark::State& state) { engine_fill(state, files().converting.path()); }
void BM_WavConverting_Plain(benchmark::State& state) {
  plain_wav_fill(state, files().converting.path(), AUDIO_U8, 1, 22050, 20 * 22050);
}
void BM_WavResampled_Engine(benchmark::State& state) { engine_fill(state, files().resampled.path()); }
void BM_WavResampled_Plain(benchmark::State& state) {
  plain_resampled_fill(state, files().resampled.path(), AUDIO_S16LSB, 2, 48000, 20 * 48000 * 4);
}
void BM_Mp3_Engine(benchmark::State& state) { engine_fill(state, files().mp3.path()); }
void BM_Mp3_Plain(benchmark::State& state) { plain_mp3_fill(state, files().mp3.path()); }

BENCHMARK(BM_WavDirect_Engine);
BENCHMARK(BM_WavDirect_Plain);
BENCHMARK(BM_WavConverting_Engine);
BENCHMARK(BM_WavConverting_Plain);
BENCHMARK(BM_WavResampled_Engine);
BENCHMARK(BM_WavResampled_Plain);
BENCHMARK(BM_Mp3_Engine);
BENCHMARK(BM_Mp3_Plain);

}  // namespace
