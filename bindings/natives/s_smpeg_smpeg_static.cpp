/*
 * Reaches smpeg in two ways that share one set of bindings. A direct call turns pointer objects
 * into C addresses and forwards to the library. The methods ending in _address instead answer a
 * closure that native code can call, which runs the same binding on an object of its own. Those
 * closures sit in process-wide cells, so every binding object answers the same ones. A decoder
 * comes from smpeg_new_rwops, goes into the other calls as the handle, and ends with smpeg_delete.
 */
#include "bindings/natives/s_smpeg_smpeg_static.h"

#include <smpeg.h>

#include <type_traits>

#include "bindings/natives/native_arguments.h"
#include "interop/basic_pointers.h"
#include "interop/nx_class_pointer.h"
#include "runtime/once.h"

namespace cadenza::bindings {

namespace {

// The cast takes the address on trust, since a handle is an untyped pointer: it must come from
// smpeg_new_rwops. An object over null passes through as a null decoder.
SMPEG* player(const Ref<NX_POINTER>& handle) { return native::address<SMPEG>(handle); }

// The open operands of the entry points.
using Handle = Ref<NX_VOID_POINTER>;
using Spec = Ref<interop::NX_CLASS_POINTER<SD_SDL_AUDIOSPEC>>;
using Stream = Ref<interop::NX_CLASS_POINTER<SD_SDL_RWOPS>>;
using Info = Ref<interop::NX_CLASS_POINTER<SD_SMPEG_INFO>>;
using Bytes = Ref<interop::NX_NATURAL_8_POINTER>;

// The entry point of Method, made on the first call in the process and kept for the run: a
// closure over a routine object whose closed target is a binding object and whose open
// operands are Operands; a procedure when Result is void, else a function with a Result.
// Each Method has a run-once cell of its own.
template <auto Method, class Result, class... Operands>
Ref<NX_ROUTINE> entry_point() {
  static runtime::ProcessOnce<Ref<NX_ROUTINE>> cell;
  return cell.get([](Ref<NX_ROUTINE>& result) {
    // The lambda owns its binding object, so the entry point does not depend on the object that
    // first asked for it. It is mutable because the bindings are not const methods.
    auto body = [target = S_SMPEG_SMPEG_STATIC()](Operands... operands) mutable {
      return (target.*Method)(operands...);
    };
    Ref<runtime::Routine> routine;
    // Decided at compile time, so only the matching maker is instantiated: smpeg_play with void
    // becomes a procedure, smpeg_status with int32_t a function.
    if constexpr (std::is_void_v<Result>) {
      routine = runtime::make_procedure<Operands...>(std::move(body));
    } else {
      routine = runtime::make_function<Result, Operands...>(std::move(body));
    }
    auto closure = runtime::make_ref<NX_ROUTINE>();
    closure->make(routine);  // the registry keeps the closure's routine for the run
    // Assigned last, so an exception in an earlier step leaves result untouched.
    result = closure;
  });
}

}  // namespace

void S_SMPEG_SMPEG_STATIC::smpeg_actualspec(const Ref<NX_POINTER>& handle, const Ref<NX_POINTER>& spec) {
  // Resolved in a statement of its own because C++ does not fix the order in which arguments are
  // evaluated; this way a missing handle is refused ahead of a missing spec.
  SMPEG* mpeg = player(handle);
  SMPEG_actualSpec(mpeg, native::address<SDL_AudioSpec>(spec));
}

// Only len bounds the write, as the buffer object's extent is not consulted; the buffer needs room
// for len bytes.
int32_t S_SMPEG_SMPEG_STATIC::smpeg_playaudio(const Ref<NX_POINTER>& handle, const Ref<NX_POINTER>& buffer,
                                              int32_t len) {
  SMPEG* mpeg = player(handle);
  return SMPEG_playAudio(mpeg, native::address<Uint8>(buffer), len);
}

void S_SMPEG_SMPEG_STATIC::smpeg_skip(const Ref<NX_POINTER>& handle, float seconds) {
  SMPEG_skip(player(handle), seconds);
}

void S_SMPEG_SMPEG_STATIC::smpeg_rewind(const Ref<NX_POINTER>& handle) { SMPEG_rewind(player(handle)); }

void S_SMPEG_SMPEG_STATIC::smpeg_stop(const Ref<NX_POINTER>& handle) { SMPEG_stop(player(handle)); }

void S_SMPEG_SMPEG_STATIC::smpeg_play(const Ref<NX_POINTER>& handle) { SMPEG_play(player(handle)); }

// The pointer object still holds the old address afterwards, so neither it nor a copy of that
// address may be used as a handle again.
void S_SMPEG_SMPEG_STATIC::smpeg_delete(const Ref<NX_POINTER>& handle) { SMPEG_delete(player(handle)); }

void S_SMPEG_SMPEG_STATIC::smpeg_setvolume(const Ref<NX_POINTER>& handle, int32_t volume) {
  SMPEG_setvolume(player(handle), volume);
}

// smpeg's enumeration becomes a plain integer: -1 for an error, 0 for stopped, 1 for playing.
int32_t S_SMPEG_SMPEG_STATIC::smpeg_status(const Ref<NX_POINTER>& handle) { return SMPEG_status(player(handle)); }

void S_SMPEG_SMPEG_STATIC::smpeg_enablevideo(const Ref<NX_POINTER>& handle, int32_t enable) {
  SMPEG_enablevideo(player(handle), enable);
}

void S_SMPEG_SMPEG_STATIC::smpeg_enableaudio(const Ref<NX_POINTER>& handle, int32_t enable) {
  SMPEG_enableaudio(player(handle), enable);
}

int32_t S_SMPEG_SMPEG_STATIC::smpeg_wantedspec(const Ref<NX_POINTER>& handle, const Ref<NX_POINTER>& spec) {
  SMPEG* mpeg = player(handle);
  return SMPEG_wantedSpec(mpeg, native::address<SDL_AudioSpec>(spec));
}

// The decoder reads from src as it plays, so the stream has to stay open while the decoder is in
// use. With sdl_audio 0, smpeg leaves the audio device to the caller, who fetches the sound with
// smpeg_playaudio.
Ref<NX_VOID_POINTER> S_SMPEG_SMPEG_STATIC::smpeg_new_rwops(const Ref<NX_POINTER>& src, const Ref<NX_POINTER>& info,
                                                           int32_t sdl_audio) {
  SDL_RWops* stream = native::address<SDL_RWops>(src);
  SMPEG_Info* about = native::address<SMPEG_Info>(info);
  return interop::pointer_from<NX_VOID_POINTER>(SMPEG_new_rwops(stream, about, sdl_audio));
}

Ref<NX_ROUTINE> S_SMPEG_SMPEG_STATIC::smpeg_actualspec_address() {
  // The operands must follow the binding's parameters in order. Swapping Handle and Spec would
  // still compile, since both convert to a plain pointer reference.
  return entry_point<&S_SMPEG_SMPEG_STATIC::smpeg_actualspec, void, Handle, Spec>();
}

Ref<NX_ROUTINE> S_SMPEG_SMPEG_STATIC::smpeg_playaudio_address() {
  return entry_point<&S_SMPEG_SMPEG_STATIC::smpeg_playaudio, int32_t, Handle, Bytes, int32_t>();
}

Ref<NX_ROUTINE> S_SMPEG_SMPEG_STATIC::smpeg_skip_address() {
  // The operand has to stay float: native calls pass float and double differently.
  return entry_point<&S_SMPEG_SMPEG_STATIC::smpeg_skip, void, Handle, float>();
}

Ref<NX_ROUTINE> S_SMPEG_SMPEG_STATIC::smpeg_rewind_address() {
  // Rewind, stop, play and delete share this signature; the Method argument alone keeps their
  // cells apart.
  return entry_point<&S_SMPEG_SMPEG_STATIC::smpeg_rewind, void, Handle>();
}

Ref<NX_ROUTINE> S_SMPEG_SMPEG_STATIC::smpeg_stop_address() {
  return entry_point<&S_SMPEG_SMPEG_STATIC::smpeg_stop, void, Handle>();
}

Ref<NX_ROUTINE> S_SMPEG_SMPEG_STATIC::smpeg_play_address() {
  return entry_point<&S_SMPEG_SMPEG_STATIC::smpeg_play, void, Handle>();
}

Ref<NX_ROUTINE> S_SMPEG_SMPEG_STATIC::smpeg_delete_address() {
  return entry_point<&S_SMPEG_SMPEG_STATIC::smpeg_delete, void, Handle>();
}

Ref<NX_ROUTINE> S_SMPEG_SMPEG_STATIC::smpeg_setvolume_address() {
  return entry_point<&S_SMPEG_SMPEG_STATIC::smpeg_setvolume, void, Handle, int32_t>();
}

Ref<NX_ROUTINE> S_SMPEG_SMPEG_STATIC::smpeg_status_address() {
  return entry_point<&S_SMPEG_SMPEG_STATIC::smpeg_status, int32_t, Handle>();
}

Ref<NX_ROUTINE> S_SMPEG_SMPEG_STATIC::smpeg_enablevideo_address() {
  return entry_point<&S_SMPEG_SMPEG_STATIC::smpeg_enablevideo, void, Handle, int32_t>();
}

Ref<NX_ROUTINE> S_SMPEG_SMPEG_STATIC::smpeg_enableaudio_address() {
  return entry_point<&S_SMPEG_SMPEG_STATIC::smpeg_enableaudio, void, Handle, int32_t>();
}

Ref<NX_ROUTINE> S_SMPEG_SMPEG_STATIC::smpeg_new_rwops_address() {
  // The one entry point that answers a pointer object, which carries the new decoder's address.
  return entry_point<&S_SMPEG_SMPEG_STATIC::smpeg_new_rwops, Ref<NX_VOID_POINTER>, Stream, Info, int32_t>();
}

Ref<NX_ROUTINE> S_SMPEG_SMPEG_STATIC::smpeg_wantedspec_address() {
  // Same operands as smpeg_actualspec_address, but with an integer result, so the caller learns
  // whether there is audio.
  return entry_point<&S_SMPEG_SMPEG_STATIC::smpeg_wantedspec, int32_t, Handle, Spec>();
}

}  // namespace cadenza::bindings
