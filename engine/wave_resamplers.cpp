#include "engine/wave_resamplers.h"

namespace cadenza::engine {

WaveResamplers& wave_resamplers() {
  static WaveResamplers* table = new WaveResamplers;  // kept for the run, as the module cells are
  return *table;
}

}  // namespace cadenza::engine
