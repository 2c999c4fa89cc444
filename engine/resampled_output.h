#pragma once
// Rate conversion for music at a rate that SDL's converter cannot reach. SDL 1.2 changes a
// rate only by factors of two and leaves the rest of the ratio undone (a 48 kHz file would
// play at 0.919x on a 44.1 kHz device), so such music is converted by libsoxr instead: the
// input comes as 16-bit native samples in the device's channels at the music's own rate,
// soxr makes the whole rate change, and SDL then converts to the device's sample format when
// that is not 16-bit native.

#include <SDL_audio.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "interop/nx_pointer.h"

struct soxr;

namespace cadenza::engine {

using runtime::Ref;

// True when SDL's converter reaches `to` from `from` exactly: the rates are equal, or a
// power of two apart. Only then are SDL's bytes right.
bool sdl_reaches_rate(int32_t from, int32_t to);

class ResampledOutput {
 public:
  // Called for input: writes up to `max_frames` frames of 16-bit native samples in the
  // output's channels into `into` and answers how many it wrote; 0 once the input has ended.
  using Pull = int32_t (*)(void* context, int16_t* into, int32_t max_frames);

  // The most input frames asked of one pull.
  static constexpr int32_t max_pull_frames = 2048;

  // A converter from `in_rate` to `out_rate` for `channels` channels, whose output is in
  // `device_format`; null when soxr or SDL cannot make it.
  static std::unique_ptr<ResampledOutput> create(int32_t in_rate, int32_t out_rate, int32_t channels,
                                                 uint16_t device_format);
  ~ResampledOutput();
  ResampledOutput(const ResampledOutput&) = delete;
  ResampledOutput& operator=(const ResampledOutput&) = delete;

  // Makes up to `out_bytes` bytes of output in the device's format, pulling input as it
  // needs; the bytes made, which are fewer only once the input has ended and the
  // resampler's delay has been flushed (then drained() holds). The bytes stand at output().
  int32_t produce(int32_t out_bytes, Pull pull, void* context);
  // A pointer object over the bytes of the last produce.
  const Ref<interop::NX_POINTER>& output() const { return output_pointer_; }
  // The input has ended and everything it gave has been produced.
  bool drained() const { return drained_; }
  // Forgets the input and the resampler's state, for a fresh start of the music.
  void restart();

  int32_t frame_bytes() const { return device_frame_bytes_; }

 private:
  struct SoxrDelete {
    void operator()(soxr* resampler) const;
  };

  ResampledOutput(soxr* resampler, int32_t channels, double ratio, uint16_t device_format);
  // Makes up to `frames` frames of 16-bit output into s16_; the frames made.
  int32_t resample(int32_t frames, Pull pull, void* context);
  // The device-format bytes of `frames` frames of s16_, at output().
  int32_t to_device(int32_t frames);

  std::unique_ptr<soxr, SoxrDelete> resampler_;
  int32_t channels_;
  double ratio_;  // output frames per input frame
  std::vector<int16_t> input_;
  int32_t pending_begin_ = 0, pending_end_ = 0;  // input frames pulled but not yet taken by soxr
  bool input_ended_ = false, drained_ = false;
  std::vector<int16_t> s16_;
  // The conversion to the device's format; unused when that is 16-bit native.
  bool converts_ = false;
  SDL_AudioCVT to_device_{};
  int32_t device_frame_bytes_;
  std::vector<uint8_t> device_bytes_;
  Ref<interop::NX_POINTER> output_pointer_;
  const void* output_address_ = nullptr;
};

}  // namespace cadenza::engine
