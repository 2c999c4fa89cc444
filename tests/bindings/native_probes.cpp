// Interposes SDL_BuildAudioCVT, SDL_LockAudio and SDL_UnlockAudio: the test binary's own
// definitions come before the library's, and each forwards to the library's function found
// with dlsym(RTLD_NEXT). SDL.h is not included: SDL_BuildAudioCVT is declared here with
// 32-bit parameters so that the slots are read whole.

#include "tests/bindings/native_probes.h"

#include <dlfcn.h>

#include "runtime/threads.h"

namespace cadenza::test_support {

NativeProbes& probes() {
  static NativeProbes p{};
  return p;
}

namespace {

template <class F>
F next_definition(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace
}  // namespace cadenza::test_support

using cadenza::test_support::next_definition;
using cadenza::test_support::probes;

extern "C" {

int SDL_BuildAudioCVT(void* cvt, uint32_t src_format, uint32_t src_channels, int32_t src_rate, uint32_t dst_format,
                      uint32_t dst_channels, int32_t dst_rate) {
  using Build = int (*)(void*, uint16_t, uint8_t, int, uint16_t, uint8_t, int);
  static const Build sdl = next_definition<Build>("SDL_BuildAudioCVT");
  auto& p = probes();
  const uint32_t slots[6] = {src_format, src_channels, static_cast<uint32_t>(src_rate),
                             dst_format, dst_channels, static_cast<uint32_t>(dst_rate)};
  for (int i = 0; i < 6; ++i) p.cvt_slots[i] = slots[i];
  ++p.cvt_calls;
  return sdl(cvt, static_cast<uint16_t>(src_format), static_cast<uint8_t>(src_channels), src_rate,
             static_cast<uint16_t>(dst_format), static_cast<uint8_t>(dst_channels), dst_rate);
}

void SDL_LockAudio(void) {
  static const auto sdl = next_definition<void (*)()>("SDL_LockAudio");
  auto& p = probes();
  ++p.lock_calls;
  if (cadenza::runtime::is_in_native_mode()) ++p.lock_calls_native;
  sdl();
}

void SDL_UnlockAudio(void) {
  static const auto sdl = next_definition<void (*)()>("SDL_UnlockAudio");
  auto& p = probes();
  ++p.unlock_calls;
  if (cadenza::runtime::is_in_native_mode()) ++p.unlock_calls_native;
  sdl();
}

}  // extern "C"
