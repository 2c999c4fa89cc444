#pragma once
// Calls through the read, seek and close entries of an SDL_RWops record. The entries are
// native function pointers inside the record, so each call goes through NX_ROUTINE.

#include <cstdint>

#include "engine/engine_types.h"

namespace cadenza::engine {

// Origins of a seek.
inline constexpr int32_t seek_from_start = 0;
inline constexpr int32_t seek_from_current = 1;
inline constexpr int32_t seek_from_end = 2;

// The new position, or -1.
int32_t stream_seek(const Ref<RwopsPtr>& rw, int32_t offset, int32_t whence);
// The current position.
int32_t stream_tell(const Ref<RwopsPtr>& rw);
// Reads up to `count` objects of `size` bytes into `buffer`; the number of whole objects read.
int32_t stream_read(const Ref<RwopsPtr>& rw, const Ref<interop::NX_POINTER>& buffer, int32_t size, int32_t count);
// Closes the stream (its result is not examined).
void stream_close(const Ref<RwopsPtr>& rw);

// The stream's length in bytes, found by seeking to its end and back; `unknown_length`
// when the stream cannot seek to its end.
inline constexpr int32_t unknown_length = INT32_MAX;
int32_t stream_length(const Ref<RwopsPtr>& rw);
// The bytes between the current position and the end (0 when past it).
int32_t stream_bytes_left(const Ref<RwopsPtr>& rw);

}  // namespace cadenza::engine
