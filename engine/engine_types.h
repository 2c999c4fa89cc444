#pragma once
// Pointer types the engine modules pass between each other.

#include "bindings/records/records.h"
#include "interop/nx_class_pointer.h"
#include "interop/nx_pointer_pointer.h"
#include "interop/nx_static.h"

namespace cadenza::engine {

using runtime::Ref;

using WavStreamPtr = interop::NX_CLASS_POINTER<bindings::PD_WAVSTREAM>;
using MusicPtr = interop::NX_CLASS_POINTER<bindings::PD_CAD_MUSIC>;
using RwopsPtr = interop::NX_CLASS_POINTER<bindings::SD_SDL_RWOPS>;
using SpecPtr = interop::NX_CLASS_POINTER<bindings::SD_SDL_AUDIOSPEC>;
using SpecArray = interop::NX_CLASS_ARRAY<bindings::SD_SDL_AUDIOSPEC>;

// The engine modules' cells: one holding an object, and one holding a 32-bit integer.
template <class T>
using Cell = Ref<interop::NX_STATIC<Ref<T>>>;
using IntegerCell = Ref<interop::NX_STATIC<int32_t>>;

// A native array of C strings (a C char **), as the decoder name lists are.
using CStringList = interop::NX_POINTER_POINTER<int8_t>;

}  // namespace cadenza::engine
