/*
 * Counts the doublings that bring the lower rate as near the higher as SDL's comparison in
 * hundreds allows.
 */
#include "engine/sdl_rate_steps.h"

#include <algorithm>

namespace cadenza::engine {

std::optional<int32_t> sdl_rate_steps(int32_t from_rate, int32_t to_rate) {
  if (from_rate < 1 || to_rate < 1) return std::nullopt;
  if (from_rate / 100 == to_rate / 100) return 0;
  const uint64_t higher = static_cast<uint64_t>(std::max(from_rate, to_rate));
  uint64_t lower = static_cast<uint64_t>(std::min(from_rate, to_rate));
  int32_t steps = 0;
  for (;;) {
    const uint64_t doubled = lower * 2;
    if (doubled > UINT32_MAX) return std::nullopt;  // SDL's variable wraps here
    // 8000 to 44100: 16000 and 32000 fit, 64000 does not, so 2 steps.
    if (doubled / 100 > higher / 100) return steps;
    lower = doubled;
    ++steps;
  }
}

}  // namespace cadenza::engine
