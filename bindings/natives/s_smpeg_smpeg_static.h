#pragma once
// Bindings of smpeg (smpeg.h), and the native entry points of the twelve functions that the
// engine's MP3 entry table holds. An entry point is the address of a closure over the typed
// binding: a call through it from inside the system runs the binding directly with the
// call's argument tuple.

#include <cstdint>

#include "bindings/records/sdl_records.h"
#include "bindings/records/smpeg_records.h"
#include "interop/nx_routine.h"
#include "interop/nx_utilities.h"
#include "interop/nx_void_pointer.h"

namespace cadenza::bindings {

using interop::NX_POINTER;
using interop::NX_ROUTINE;
using interop::NX_VOID_POINTER;
using runtime::Ref;

class S_SMPEG_SMPEG_STATIC : public virtual interop::NX_UTILITIES {
 public:
  // `handle` is the decoder that smpeg_new_rwops answered.
  void smpeg_actualspec(const Ref<NX_POINTER>& handle, const Ref<NX_POINTER>& spec);
  // Decodes into the buffer; answers the bytes produced.
  int32_t smpeg_playaudio(const Ref<NX_POINTER>& handle, const Ref<NX_POINTER>& buffer, int32_t len);
  void smpeg_skip(const Ref<NX_POINTER>& handle, float seconds);
  void smpeg_rewind(const Ref<NX_POINTER>& handle);
  void smpeg_stop(const Ref<NX_POINTER>& handle);
  void smpeg_play(const Ref<NX_POINTER>& handle);
  void smpeg_delete(const Ref<NX_POINTER>& handle);
  void smpeg_setvolume(const Ref<NX_POINTER>& handle, int32_t volume);
  int32_t smpeg_status(const Ref<NX_POINTER>& handle);
  void smpeg_enablevideo(const Ref<NX_POINTER>& handle, int32_t enable);
  void smpeg_enableaudio(const Ref<NX_POINTER>& handle, int32_t enable);
  // Fills the audio spec record with the stream's own format (its rate and channels); 1 when it
  // has audio.
  int32_t smpeg_wantedspec(const Ref<NX_POINTER>& handle, const Ref<NX_POINTER>& spec);
  // A new decoder over the stream (a pointer over null when smpeg refuses it); smpeg fills
  // the SD_SMPEG_INFO at info's address.
  Ref<NX_VOID_POINTER> smpeg_new_rwops(const Ref<NX_POINTER>& src, const Ref<NX_POINTER>& info, int32_t sdl_audio);

  // The entry points, made once per process and kept for the run. Their open operands, in
  // order: the handle as NX_VOID_POINTER; a spec as NX_CLASS_POINTER [SD_SDL_AUDIOSPEC], a
  // stream as NX_CLASS_POINTER [SD_SDL_RWOPS], an info as NX_CLASS_POINTER [SD_SMPEG_INFO],
  // the output buffer as NX_NATURAL_8_POINTER (or pointer objects that convert to them);
  // numbers as INTEGER_32, seconds as REAL_32.
  Ref<NX_ROUTINE> smpeg_actualspec_address();
  Ref<NX_ROUTINE> smpeg_playaudio_address();
  Ref<NX_ROUTINE> smpeg_skip_address();
  Ref<NX_ROUTINE> smpeg_rewind_address();
  Ref<NX_ROUTINE> smpeg_stop_address();
  Ref<NX_ROUTINE> smpeg_play_address();
  Ref<NX_ROUTINE> smpeg_delete_address();
  Ref<NX_ROUTINE> smpeg_setvolume_address();
  Ref<NX_ROUTINE> smpeg_status_address();
  Ref<NX_ROUTINE> smpeg_enablevideo_address();
  Ref<NX_ROUTINE> smpeg_enableaudio_address();
  Ref<NX_ROUTINE> smpeg_new_rwops_address();
  Ref<NX_ROUTINE> smpeg_wantedspec_address();
};

}  // namespace cadenza::bindings
