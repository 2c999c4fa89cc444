// Calls through the entries of an SDL_RWops record: each takes the stream's address first.

#include "engine/byte_stream.h"

#include <algorithm>
#include <cstring>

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
// address with the same entries makes the same calls.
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
    calls.seek_args = Tuple::of(Ref<NX_POINTER>(rw), int32_t{0}, int32_t{0});
    calls.read_args = Tuple::of(Ref<NX_POINTER>(rw), Ref<NX_POINTER>(), int32_t{0}, int32_t{0});
    calls.stream = stream;
  }
  return &calls;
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
  calls->seek_args->item(2) = Value::of(offset);
  calls->seek_args->item(3) = Value::of(whence);
  return calls->seek->integer_32_item(calls->seek_args);
}

int32_t stream_tell(const Ref<RwopsPtr>& rw) { return stream_seek(rw, 0, seek_from_current); }

int32_t stream_read(const Ref<RwopsPtr>& rw, const Ref<NX_POINTER>& buffer, int32_t size, int32_t count) {
  EntryCalls* calls = kept_calls(rw);
  if (!calls) return rw->item()->read()->integer_32_item(Tuple::of(Ref<NX_POINTER>(rw), buffer, size, count));
  InUse in_use(*calls);
  Tuple& args = *calls->read_args;
  args.item(2) = Value::of(buffer);
  args.item(3) = Value::of(size);
  args.item(4) = Value::of(count);
  const int32_t objects = calls->read->integer_32_item(calls->read_args);
  args.item(2) = Value::of(Ref<NX_POINTER>());  // the tuple does not keep the caller's buffer
  return objects;
}

void stream_close(const Ref<RwopsPtr>& rw) { rw->item()->close()->call(Tuple::of(Ref<NX_POINTER>(rw))); }

int32_t stream_length(const Ref<RwopsPtr>& rw) {
  const int32_t here = stream_tell(rw);
  const int32_t end = stream_seek(rw, 0, seek_from_end);
  stream_seek(rw, here, seek_from_start);
  return end < 0 ? unknown_length : end;
}

int32_t stream_bytes_left(const Ref<RwopsPtr>& rw) {
  const int32_t length = stream_length(rw);
  if (length == unknown_length) return unknown_length;
  return std::max(0, length - stream_tell(rw));
}

}  // namespace cadenza::engine
