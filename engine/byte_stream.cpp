// Calls through the entries of an SDL_RWops record: each takes the stream's address first.

#include "engine/byte_stream.h"

#include <algorithm>

namespace cadenza::engine {

using interop::NX_POINTER;
using runtime::Tuple;

// Each call fetches its routine from the stream's record; telling and measuring are built on
// seeking, so they need a seekable stream.
int32_t stream_seek(const Ref<RwopsPtr>& rw, int32_t offset, int32_t whence) {
  return rw->item()->seek()->integer_32_item(Tuple::of(Ref<NX_POINTER>(rw), offset, whence));
}

int32_t stream_tell(const Ref<RwopsPtr>& rw) { return stream_seek(rw, 0, seek_from_current); }

int32_t stream_read(const Ref<RwopsPtr>& rw, const Ref<NX_POINTER>& buffer, int32_t size, int32_t count) {
  return rw->item()->read()->integer_32_item(Tuple::of(Ref<NX_POINTER>(rw), buffer, size, count));
}

void stream_close(const Ref<RwopsPtr>& rw) { rw->item()->close()->call(Tuple::of(Ref<NX_POINTER>(rw))); }

// Measuring moves the stream, so the position is put back: at 12 of 100 bytes it seeks to 100,
// returns to 12 and answers 100.
int32_t stream_length(const Ref<RwopsPtr>& rw) {
  const int32_t here = stream_tell(rw);
  const int32_t end = stream_seek(rw, 0, seek_from_end);
  stream_seek(rw, here, seek_from_start);
  return end < 0 ? unknown_length : end;
}

int32_t stream_bytes_left(const Ref<RwopsPtr>& rw) {
  const int32_t length = stream_length(rw);
  // Tested before the subtraction, which would take the marker for a real length.
  if (length == unknown_length) return unknown_length;
  return std::max(0, length - stream_tell(rw));
}

}  // namespace cadenza::engine
