/*
 * Pulls 16-bit frames from a callback, runs them through soxr and hands out blocks in the device's
 * sample format. One produce call loops in resample until the request is filled or the stream is
 * drained, then to_device converts what was made. Input that soxr has not yet taken stays in
 * input_ between calls, so an object serves one stream at a time, and a drained one gives nothing
 * more until restart.
 */
#include "engine/resampled_output.h"

#include <soxr.h>

#include <algorithm>
#include <cstring>

#include "engine/sample_formats.h"
#include "interop/nx_void_pointer.h"

namespace cadenza::engine {

// Doubles the lower rate until it meets or passes the higher: 11025 reaches 44100 in two
// doublings, while 44100 jumps past 48000 to 88200 and fails.
bool sdl_reaches_rate(int32_t from, int32_t to) {
  if (from < 1 || to < 1) return false;
  // 64 bits, because the last doubling may pass the int32_t range.
  int64_t low = std::min(from, to);
  const int64_t high = std::max(from, to);
  while (low < high) low *= 2;
  return low == high;
}

void ResampledOutput::SoxrDelete::operator()(soxr* resampler) const { soxr_delete(resampler); }

std::unique_ptr<ResampledOutput> ResampledOutput::create(int32_t in_rate, int32_t out_rate, int32_t channels,
                                                         uint16_t device_format) {
  if (in_rate < 1 || out_rate < 1 || channels < 1) return nullptr;
  // 16-bit in and out, without dither, so that the same input always gives the same bytes.
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  soxr_io_spec_t plain = io;
  plain.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_t resampler = soxr_create(in_rate, out_rate, static_cast<unsigned>(channels), &error, &plain, &quality,
                                 &runtime);
  if (error || !resampler) {
    soxr_delete(resampler);
    return nullptr;
  }
  std::unique_ptr<ResampledOutput> output(
      new ResampledOutput(resampler, channels, static_cast<double>(out_rate) / in_rate, device_format));
  if (device_format != AUDIO_S16SYS) {
    // Channels and rate are the same on both sides, so SDL's plan changes the sample format only.
    const int built = SDL_BuildAudioCVT(&output->to_device_, AUDIO_S16SYS, static_cast<Uint8>(channels), out_rate,
                                        device_format, static_cast<Uint8>(channels), out_rate);
    if (built < 0) return nullptr;
    output->converts_ = output->to_device_.needed != 0;
  }
  return output;
}

ResampledOutput::ResampledOutput(soxr* resampler, int32_t channels, double ratio, uint16_t device_format)
    : resampler_(resampler),
      channels_(channels),
      ratio_(ratio),
      input_(static_cast<std::size_t>(max_pull_frames) * channels),
      device_frame_bytes_(channels * (bits_per_sample(device_format) / 8)) {}

ResampledOutput::~ResampledOutput() = default;

void ResampledOutput::restart() {
  soxr_clear(resampler_.get());
  // Frames pulled before the restart are dropped too, or they would sound at the new start.
  pending_begin_ = pending_end_ = 0;
  input_ended_ = drained_ = false;
}

int32_t ResampledOutput::produce(int32_t out_bytes, Pull pull, void* context) {
  // Rounds down to whole frames: 4098 bytes at 4 bytes a frame give 1024 frames.
  const int32_t frames = std::max(out_bytes, 0) / device_frame_bytes_;
  const std::size_t samples = static_cast<std::size_t>(frames) * channels_;
  if (s16_.size() < samples) s16_.resize(samples);  // once: SDL asks the same length each time
  return to_device(resample(frames, pull, context));
}

int32_t ResampledOutput::resample(int32_t frames, Pull pull, void* context) {
  int32_t made = 0;
  while (made < frames && !drained_) {
    // Pulls only once soxr has taken the whole last block, since a pull overwrites input_ from its
    // start.
    if (pending_begin_ == pending_end_ && !input_ended_) {
      // About the input that the rest of the output needs, so that little waits in input_.
      const double wanted = (frames - made) / ratio_ + 1.0;
      // For 1024 frames from 48000 to 44100 Hz, wanted is about 1115.6, so 1115 frames are asked.
      const int32_t ask = wanted >= max_pull_frames ? max_pull_frames : std::max(1, static_cast<int32_t>(wanted));
      const int32_t got = pull(context, input_.data(), ask);
      pending_begin_ = 0;
      // A negative answer counts as the end of input, and one above ask is cut to it.
      pending_end_ = std::clamp(got, 0, ask);
      input_ended_ = pending_end_ == 0;
    }
    std::size_t used = 0, done = 0;
    int16_t* out = s16_.data() + static_cast<std::size_t>(made) * channels_;
    const std::size_t room = static_cast<std::size_t>(frames - made);
    if (pending_begin_ < pending_end_) {
      const int16_t* in = input_.data() + static_cast<std::size_t>(pending_begin_) * channels_;
      if (soxr_process(resampler_.get(), in, static_cast<std::size_t>(pending_end_ - pending_begin_), &used, out, room,
                       &done)) {
        drained_ = true;  // a resampler in error gives nothing more
      }
      // soxr may stop early when the output room is full; the rest waits for the next round or
      // call.
      pending_begin_ += static_cast<int32_t>(used);
    } else {
      // End of input: each call gives more of the delay, none when it is spent.
      if (soxr_process(resampler_.get(), nullptr, 0, nullptr, out, room, &done) || done == 0) drained_ = true;
    }
    made += static_cast<int32_t>(done);
  }
  return made;
}

int32_t ResampledOutput::to_device(int32_t frames) {
  if (frames == 0) return 0;  // nothing to convert, and no buffer may exist yet
  const std::size_t s16_bytes = static_cast<std::size_t>(frames) * channels_ * sizeof(int16_t);
  const void* bytes = s16_.data();
  int32_t length = static_cast<int32_t>(s16_bytes);
  if (converts_) {
    // SDL converts in place, so the buffer needs room for the largest intermediate size, len_mult
    // times the input.
    const std::size_t room = s16_bytes * static_cast<std::size_t>(std::max(to_device_.len_mult, 1));
    if (device_bytes_.size() < room) device_bytes_.resize(room);
    std::memcpy(device_bytes_.data(), s16_.data(), s16_bytes);
    // Set on each call, because the resize above can move the buffer.
    to_device_.buf = device_bytes_.data();
    to_device_.len = length;
    SDL_ConvertAudio(&to_device_);
    bytes = device_bytes_.data();
    length = to_device_.len_cvt;
  }
  // The pointer object is kept while the bytes stay at the same address, and made anew when a
  // buffer has moved.
  if (bytes != output_address_ || !output_pointer_) {
    output_pointer_ = interop::pointer_from<interop::NX_VOID_POINTER>(const_cast<void*>(bytes));
    output_address_ = bytes;
  }
  return length;
}

}  // namespace cadenza::engine
