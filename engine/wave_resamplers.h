#pragma once
// The resamplers of the open WAV streams whose rate SDL's converter cannot reach, found by
// the address of their stream record. A stream gets one when it opens and loses it when it
// is released; the fill on SDL's thread finds it while the stream is current, which it is
// never while it opens or is released.

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine/resampled_output.h"

namespace cadenza::engine {

// A resampled stream's resampler, and the bytes of one frame of its sample data.
struct WaveResampling {
  std::unique_ptr<ResampledOutput> output;
  int32_t frame_bytes;
};

class WaveResamplers {
 public:
  // The one table of the process, kept for the run.
  static WaveResamplers& instance();

  void add(const void* stream, WaveResampling resampling);
  void remove(const void* stream);
  // The stream's resampling; null for a stream that SDL converts alone.
  WaveResampling* find(const void* stream);

 private:
  std::mutex mutex_;
  std::unordered_map<const void*, WaveResampling> outputs_;
  // Read without the lock, so that streams that need no resampler cost no lock per buffer.
  std::atomic<int32_t> count_{0};
};

}  // namespace cadenza::engine
