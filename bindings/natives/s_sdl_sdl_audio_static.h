#pragma once
// Bindings of SDL's audio device and conversions (SDL_audio.h).

#include <cstdint>

#include "interop/nx_pointer.h"
#include "interop/nx_utilities.h"

namespace cadenza::bindings {

using interop::NX_POINTER;
using runtime::Ref;

class S_SDL_SDL_AUDIO_STATIC : public virtual interop::NX_UTILITIES {
 public:
  // Opens the device with the audio format at desired's address; SDL writes what it granted at
  // obtained's address. Negative on failure.
  int32_t sdl_openaudio(const Ref<NX_POINTER>& desired, const Ref<NX_POINTER>& obtained);
  void sdl_closeaudio();
  void sdl_pauseaudio(int32_t pause_on);
  // Both wait while SDL runs the audio callback: the thread counts as in native code.
  void sdl_lockaudio();
  void sdl_unlockaudio();
  void sdl_mixaudio(const Ref<NX_POINTER>& dst, const Ref<NX_POINTER>& src, int32_t len, int32_t volume);
  int32_t sdl_buildaudiocvt(const Ref<NX_POINTER>& cvt, uint16_t src_format, uint8_t src_channels, int32_t src_rate,
                            uint16_t dst_format, uint8_t dst_channels, int32_t dst_rate);
  int32_t sdl_convertaudio(const Ref<NX_POINTER>& cvt);
};

}  // namespace cadenza::bindings
