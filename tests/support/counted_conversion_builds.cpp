/*
 * Counts conversion plans by standing between the callers and SDL: the linker sends calls to the
 * __wrap_ function, which raises an atomic counter and passes the arguments on unchanged through
 * the __real_ name.
 */
#include "counted_conversion_builds.h"

#include <SDL_audio.h>

#include <atomic>

extern "C" int __real_SDL_BuildAudioCVT(SDL_AudioCVT* cvt, Uint16 src_format, Uint8 src_channels, int src_rate,
                                        Uint16 dst_format, Uint8 dst_channels, int dst_rate);

namespace {

std::atomic<int> builds{0};

}  // namespace

extern "C" int __wrap_SDL_BuildAudioCVT(SDL_AudioCVT* cvt, Uint16 src_format, Uint8 src_channels, int src_rate,
                                        Uint16 dst_format, Uint8 dst_channels, int dst_rate) {
  // Counted before SDL answers, so refused conversions count too.
  builds.fetch_add(1);
  return __real_SDL_BuildAudioCVT(cvt, src_format, src_channels, src_rate, dst_format, dst_channels, dst_rate);
}

namespace cadenza::test_support {

int conversion_builds() { return builds.load(); }

}  // namespace cadenza::test_support
