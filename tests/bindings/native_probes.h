#pragma once
// Probes that stand in front of a few SDL functions in the binding test binary: each
// records how it was called, then calls SDL's own function.

#include <cstdint>

namespace cadenza::test_support {

struct NativeProbes {
  // SDL_BuildAudioCVT: the six 32-bit argument slots after the structure, as filled.
  uint32_t cvt_slots[6];
  int32_t cvt_calls;
  // SDL_LockAudio / SDL_UnlockAudio: calls, and calls made with the thread in native mode.
  int32_t lock_calls;
  int32_t lock_calls_native;
  int32_t unlock_calls;
  int32_t unlock_calls_native;
};

NativeProbes& probes();

}  // namespace cadenza::test_support
