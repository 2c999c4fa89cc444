#pragma once
// The binding classes, one per native header. Engine modules inherit the ones they use
// (virtually, so NX_UTILITIES is there once) and call the bindings on themselves.

#include "bindings/natives/s_ctype_static.h"
#include "bindings/natives/s_sdl_sdl_audio_static.h"
#include "bindings/natives/s_sdl_sdl_endian_static.h"
#include "bindings/natives/s_sdl_sdl_error_static.h"
#include "bindings/natives/s_sdl_sdl_rwops_static.h"
#include "bindings/natives/s_sdl_sdl_static.h"
#include "bindings/natives/s_sdl_sdl_stdinc_static.h"
#include "bindings/natives/s_sdl_sdl_timer_static.h"
#include "bindings/natives/s_smpeg_smpeg_static.h"
#include "bindings/natives/s_stdlib_static.h"
#include "bindings/natives/s_string_static.h"
