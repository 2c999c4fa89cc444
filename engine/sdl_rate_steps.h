#pragma once
// How many rate steps SDL 1.2's SDL_BuildAudioCVT plans for a rate change, worked out
// without calling SDL, so that a conversion SDL cannot plan is refused before SDL sees it.
//
// SDL changes a rate only by whole doublings or halvings, one conversion step each: when
// the two rates differ in hundreds, it doubles the lower rate while twice it, in hundreds,
// is at most the higher rate in hundreds. It doubles in an unsigned 32-bit variable: once
// twice the lower rate reaches 2^32 (only when the higher rate is at least 2,147,483,600)
// the product wraps, the loop no longer ends, and SDL writes past its table of steps.

#include <cstdint>
#include <optional>

namespace cadenza::engine {

// The rate steps SDL plans between `from_rate` and `to_rate`; nullopt when SDL's doubling
// would leave 32 bits, or for a rate below 1 (SDL never ends doubling 0 and takes a negative
// rate as a huge unsigned one). Taken in 64 bits, where no product wraps; the lower rate
// doubles each time round from at least 1, so the loop ends within 32 rounds.
std::optional<int32_t> sdl_rate_steps(int32_t from_rate, int32_t to_rate);

}  // namespace cadenza::engine
