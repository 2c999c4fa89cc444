/*
 * Forwards typed calls to SDL's audio device, mixing and conversion functions, turning pointer
 * objects into C addresses on the way and keeping no state of its own.
 */
#include "bindings/natives/s_sdl_sdl_audio_static.h"

#include <SDL.h>

#include "bindings/natives/native_arguments.h"
#include "runtime/threads.h"

namespace cadenza::bindings {

// SDL accepts a null address for obtained, but a missing object is refused here; pass a pointer
// object over null instead.
int32_t S_SDL_SDL_AUDIO_STATIC::sdl_openaudio(const Ref<NX_POINTER>& desired, const Ref<NX_POINTER>& obtained) {
  SDL_AudioSpec* want = native::address<SDL_AudioSpec>(desired);
  SDL_AudioSpec* got = native::address<SDL_AudioSpec>(obtained);
  return SDL_OpenAudio(want, got);
}

void S_SDL_SDL_AUDIO_STATIC::sdl_closeaudio() { SDL_CloseAudio(); }

void S_SDL_SDL_AUDIO_STATIC::sdl_pauseaudio(int32_t pause_on) { SDL_PauseAudio(pause_on); }

void S_SDL_SDL_AUDIO_STATIC::sdl_lockaudio() {
  // Opened before the call, so the whole wait falls inside the scope.
  runtime::NativeModeScope native;
  SDL_LockAudio();
}

void S_SDL_SDL_AUDIO_STATIC::sdl_unlockaudio() {
  runtime::NativeModeScope native;
  SDL_UnlockAudio();
}

void S_SDL_SDL_AUDIO_STATIC::sdl_mixaudio(const Ref<NX_POINTER>& dst, const Ref<NX_POINTER>& src, int32_t len,
                                          int32_t volume) {
  Uint8* to = native::address<Uint8>(dst);
  const Uint8* from = native::address<const Uint8>(src);
  // len must not be negative: the cast turns -1 into 4294967295 bytes.
  SDL_MixAudio(to, from, static_cast<Uint32>(len), volume);
}

int32_t S_SDL_SDL_AUDIO_STATIC::sdl_buildaudiocvt(const Ref<NX_POINTER>& cvt, uint16_t src_format, uint8_t src_channels,
                                                  int32_t src_rate, uint16_t dst_format, uint8_t dst_channels,
                                                  int32_t dst_rate) {
  return SDL_BuildAudioCVT(native::address<SDL_AudioCVT>(cvt), src_format, src_channels, src_rate, dst_format,
                           dst_channels, dst_rate);
}

// Converts in place: sdl_buildaudiocvt fills the record first, then the caller sets its buffer and
// length before this call.
int32_t S_SDL_SDL_AUDIO_STATIC::sdl_convertaudio(const Ref<NX_POINTER>& cvt) {
  return SDL_ConvertAudio(native::address<SDL_AudioCVT>(cvt));
}

}  // namespace cadenza::bindings
