#pragma once
// One fuzz input for the WAV stream module: the bytes are served from memory as a byte
// stream and opened as the music loader opens it, for a device format that the bytes choose
// (rates of powers of two among them); when it opens, it is filled from until it ends. Every
// refusal must leave an error text, the stream must be closed exactly when it was handed
// over, no fill may write outside its buffer, and the fills must reach the end.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace cadenza::fuzz {

struct WaveFuzzStats {
  struct Count {
    uint64_t inputs = 0;
    uint64_t opened = 0;
  };
  uint64_t inputs = 0;
  uint64_t opened = 0;
  uint64_t fills = 0;
  uint64_t most_fills = 0;                   // of one input
  double slowest_seconds = 0.0;              // processor time of one input
  std::map<std::string, uint64_t> refusals;  // by error text
  std::map<int32_t, Count> by_device_rate;
};

WaveFuzzStats& wave_fuzz_stats();

}  // namespace cadenza::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);
