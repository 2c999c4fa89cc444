/*
 * Builds test music, plays it through the engine and computes the resampled output to expect from
 * it. The sample bytes kept beside each file image are the ones the file was built from, so a
 * caller can put them through a reference conversion and compare the result with what the disk
 * device received.
 */
#include "rate_music.h"

#include <SDL.h>
#include <soxr.h>

#include <cstring>
#include <memory>

#include "engine/music.h"

namespace cadenza::test_support {

namespace {

using engine::P_MUSIC_STATIC;

RateMusic in_container(Container container, int channels, int rate, int bits, Bytes samples) {
  RateMusic music;
  if (container == Container::wav) {
    music.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    music.samples = std::move(samples);
    music.file = wave_file(channels, rate, bits, music.samples);
    return music;
  }
  music.format = bits == 8 ? AUDIO_S8 : AUDIO_S16MSB;
  if (bits == 8) {
    // Flipping the top bit moves the midpoint: 128 becomes 0, 228 becomes 100, and 28 becomes
    // 0x9C, which is -100.
    for (uint8_t& b : samples) b ^= 0x80;  // unsigned around 128 to signed around 0
    music.samples = std::move(samples);
  } else {
    music.samples = swap_16(samples);
  }
  music.file = aiff_file(channels, rate, bits, music.samples);
  return music;
}

}  // namespace

RateMusic tone_music(Container container, int channels, int rate, int bits, double hz, int frames) {
  return in_container(
      container, channels, rate, bits,
      bits == 8 ? sine_u8(frames, channels, rate, hz, 100) : sine_s16(frames, channels, rate, hz, 12000));
}

RateMusic never_silent_music(Container container, int channels, int rate, int bits, int frames) {
  return in_container(container, channels, rate, bits,
                      bits == 8 ? never_silent_8(frames, channels, 0x80) : never_silent_s16(frames, channels));
}

Bytes play_file(const Bytes& file, const std::string& name, int loops, int volume) {
  DiskDevice device;
  if (!device.is_open()) {
    ADD_FAILURE() << "the device does not open: " << sdl_error();
    return {};
  }
  auto music = load_bytes(file, name);
  if (music->is_null()) {
    ADD_FAILURE() << name << " does not load: " << sdl_error();
    return {};
  }
  P_MUSIC_STATIC().change_music_volume(volume);
  // The action is registered before the start; otherwise a short music could end unnoticed and the
  // wait would fail.
  EndAction action(&device);
  P_MUSIC_STATIC().set_music_finished_action(action.routine());
  EXPECT_EQ(P_MUSIC_STATIC().start_music(music, loops), 0) << sdl_error();
  EXPECT_TRUE(wait_until([&] { return action.calls() > 0; }));
  // The output is taken before the music is released, so the release has no part in it.
  const Bytes out = device.close();
  P_MUSIC_STATIC().release_music(music);
  return from_first_sound(out);
}

Bytes resampled_reference(const Bytes& samples, uint16_t format, int channels, int rate) {
  SDL_AudioCVT cvt;
  // Source and target rates are equal, so this changes format and channels and leaves the rate to
  // soxr.
  if (SDL_BuildAudioCVT(&cvt, format, static_cast<Uint8>(channels), rate, AUDIO_S16SYS, 2, rate) < 0) return {};
  // SDL converts in place, so the buffer needs len_mult times the input: 20011 bytes of 8-bit mono
  // grow to 80044, still 20011 frames.
  Bytes stereo(samples.size() * static_cast<std::size_t>(cvt.needed ? cvt.len_mult : 1));
  std::memcpy(stereo.data(), samples.data(), samples.size());
  std::size_t stereo_bytes = samples.size();
  if (cvt.needed) {
    cvt.buf = stereo.data();
    cvt.len = static_cast<int>(samples.size());
    SDL_ConvertAudio(&cvt);
    stereo_bytes = static_cast<std::size_t>(cvt.len_cvt);
  }
  const std::size_t in_frames = stereo_bytes / 4;

  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t error = nullptr;
  std::unique_ptr<soxr, void (*)(soxr_t)> resampler(soxr_create(rate, 44100, 2, &error, &io, &quality, nullptr),
                                                    [](soxr_t s) { soxr_delete(s); });
  if (error) return {};
  // The expected length plus slack: 20011 frames at 48000 give 18385 + 4096 = 22481 frames of 4
  // bytes.
  const std::size_t room = in_frames * 44100 / static_cast<std::size_t>(rate) + 4096;
  Bytes out(room * 4);
  std::size_t used = 0, made = 0, flushed = 0;
  soxr_process(resampler.get(), stereo.data(), in_frames, &used, out.data(), room, &made);
  // Each call without input gives more of the delay, none once it is spent.
  do {
    // A null input tells soxr that the data has ended; the output goes on where the last call
    // stopped.
    soxr_process(resampler.get(), nullptr, 0, nullptr, out.data() + made * 4, room - made, &flushed);
    made += flushed;
  } while (flushed > 0 && made < room);
  out.resize(made * 4);
  return out;
}

}  // namespace cadenza::test_support
