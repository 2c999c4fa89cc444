#pragma once
// Pointer types the engine modules pass between each other.

#include "bindings/records/records.h"
#include "interop/nx_class_pointer.h"

namespace cadenza::engine {

using runtime::Ref;

using WavStreamPtr = interop::NX_CLASS_POINTER<bindings::PD_WAVSTREAM>;
using MusicPtr = interop::NX_CLASS_POINTER<bindings::PD_CAD_MUSIC>;
using RwopsPtr = interop::NX_CLASS_POINTER<bindings::SD_SDL_RWOPS>;
using SpecPtr = interop::NX_CLASS_POINTER<bindings::SD_SDL_AUDIOSPEC>;
using SpecArray = interop::NX_CLASS_ARRAY<bindings::SD_SDL_AUDIOSPEC>;

}  // namespace cadenza::engine
