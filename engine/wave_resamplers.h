#pragma once
// The resamplers of the open WAV streams whose rate SDL's converter cannot reach, found by
// the address of their stream record. A stream gets one when it opens and loses it when it
// is released; the fill on SDL's thread finds it while the stream is current, which it is
// never while it opens or is released.

#include <memory>

#include "engine/address_table.h"
#include "engine/resampled_output.h"

namespace cadenza::engine {

// A resampled stream's resampler, and the bytes of one frame of its sample data.
struct WaveResampling {
  std::unique_ptr<ResampledOutput> output;
  int32_t frame_bytes = 0;
};

using WaveResamplers = AddressTable<WaveResampling>;

// The one table of the process, kept for the run.
WaveResamplers& wave_resamplers();

}  // namespace cadenza::engine
