// Calls through the entries of an SDL_RWops record: each takes the stream's address first.

#include "engine/byte_stream.h"

#include <algorithm>
#include <cstring>

#include "interop/kept_view.h"

namespace cadenza::engine {

using bindings::SD_SDL_RWOPS;
using interop::NX_POINTER;
using interop::NX_ROUTINE;
using runtime::Tuple;
using runtime::Value;

namespace {

// The seek and read calls through the entries of the stream this thread last used, with
// their argument tuples. A music stream is read buffer after buffer, so the routine objects
// (which keep their libffi call descriptions) and the tuples are made once per stream and
// thread rather than once per call. They hold addresses only: a stream record at the same
// address with the same entries makes the same calls. Between calls the tuples hold no
// object of the caller's.
struct EntryCalls {
  void* stream = nullptr;
  Ref<NX_ROUTINE> seek, read;
  Ref<Tuple> seek_args, read_args;
  bool busy = false;  // a call through an entry that runs back into these functions
};

void* entry_address(void* stream, int32_t offset) {
  void* address;
  std::memcpy(&address, static_cast<const unsigned char*>(stream) + offset, sizeof address);
  return address;
}

// The kept calls, renewed when the stream or one of its entries differs from the last
// call's; null while they are in use by a call that has run back into these functions.
EntryCalls* kept_calls(const Ref<RwopsPtr>& rw) {
  thread_local EntryCalls calls;
  if (calls.busy) return nullptr;
  void* stream = runtime::non_null(rw)->c_pointer();
  if (!calls.seek || calls.stream != stream ||
      calls.seek->c_pointer() != entry_address(stream, SD_SDL_RWOPS::offsets::seek) ||
      calls.read->c_pointer() != entry_address(stream, SD_SDL_RWOPS::offsets::read)) {
    auto record = rw->item();
    calls.seek = record->seek();
    calls.read = record->read();
    calls.seek_args = nullptr;
    calls.read_args = nullptr;
    calls.stream = stream;
  }
  return &calls;
}

// The kept argument tuple `kept` filled with `items`, while nothing else holds it; else a
// new tuple of them in its place. An entry that is one of the system's own closures is
// handed the tuple itself and may keep it: what it keeps is never written again.
template <class... A>
const Ref<Tuple>& arguments(Ref<Tuple>& kept, const A&... items) {
  if (!interop::held_only_by(kept)) {
    kept = Tuple::of(items...);
  } else {
    int32_t i = 0;
    ((kept->item(++i) = Value::of(items)), ...);
  }
  return kept;
}

// Lets go of the caller's objects in the kept tuple after a call, unless the entry kept
// the tuple (whose items are then its own).
void release_objects(const Ref<Tuple>& kept) {
  if (!interop::held_only_by(kept)) return;
  for (int32_t i = 1; i <= kept->count(); ++i) {
    if (kept->item(i).kind == runtime::Kind::REFERENCE) kept->item(i).reference = nullptr;
  }
}

// Marks the kept calls in use for one call; a nested call makes its own objects.
class InUse {
 public:
  explicit InUse(EntryCalls& calls) : calls_(calls) { calls_.busy = true; }
  ~InUse() { calls_.busy = false; }
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;

 private:
  EntryCalls& calls_;
};

}  // namespace

int32_t stream_seek(const Ref<RwopsPtr>& rw, int32_t offset, int32_t whence) {
  EntryCalls* calls = kept_calls(rw);
  if (!calls) return rw->item()->seek()->integer_32_item(Tuple::of(Ref<NX_POINTER>(rw), offset, whence));
  InUse in_use(*calls);
  const int32_t position = calls->seek->integer_32_item(
      arguments(calls->seek_args, Ref<NX_POINTER>(rw), offset, whence));
  release_objects(calls->seek_args);
  return position;
}

int32_t stream_tell(const Ref<RwopsPtr>& rw) { return stream_seek(rw, 0, seek_from_current); }

int32_t stream_read(const Ref<RwopsPtr>& rw, const Ref<NX_POINTER>& buffer, int32_t size, int32_t count) {
  EntryCalls* calls = kept_calls(rw);
  if (!calls) return rw->item()->read()->integer_32_item(Tuple::of(Ref<NX_POINTER>(rw), buffer, size, count));
  InUse in_use(*calls);
  const int32_t objects = calls->read->integer_32_item(
      arguments(calls->read_args, Ref<NX_POINTER>(rw), buffer, size, count));
  release_objects(calls->read_args);
  return objects;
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
