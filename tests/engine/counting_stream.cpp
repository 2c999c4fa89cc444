/*
 * Serves SDL reads and seeks from a byte vector through static callbacks, which find their object
 * again through the pointer stored in the SDL_RWops. Closing just counts, and the destructor frees
 * the SDL_RWops, so the object must outlive its users.
 */
#include "counting_stream.h"

#include <algorithm>
#include <cstring>

namespace cadenza::test_support {

CountingStream::CountingStream(Bytes bytes) : bytes_(std::move(bytes)), rw_(SDL_AllocRW()) {
  rw_->seek = &CountingStream::seek;
  rw_->read = &CountingStream::read;
  rw_->write = &CountingStream::write;
  rw_->close = &CountingStream::close;
  rw_->hidden.unknown.data1 = this;
}

CountingStream::~CountingStream() { SDL_FreeRW(rw_); }

runtime::Ref<engine::RwopsPtr> CountingStream::pointer() const { return interop::pointer_from<engine::RwopsPtr>(rw_); }

int CountingStream::seek(SDL_RWops* rw, int offset, int whence) {
  CountingStream& s = of(rw);
  long base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? static_cast<long>(s.at_) : static_cast<long>(s.bytes_.size());
  const long to = base + offset;
  if (to < 0) return -1;
  // A target past the end stops at the end, so the subtraction in read cannot underflow.
  s.at_ = std::min(static_cast<std::size_t>(to), s.bytes_.size());
  return static_cast<int>(s.at_);
}

int CountingStream::read(SDL_RWops* rw, void* to, int size, int count) {
  CountingStream& s = of(rw);
  if (size <= 0 || count <= 0) return 0;
  // Hands out whole items: with 10 bytes left, size 4 and count 3 yield 2 items and leave 2 bytes
  // unread.
  const std::size_t whole = std::min<std::size_t>(static_cast<std::size_t>(count), (s.bytes_.size() - s.at_) / size);
  std::memcpy(to, s.bytes_.data() + s.at_, whole * size);
  s.at_ += whole * size;
  return static_cast<int>(whole);
}

int CountingStream::write(SDL_RWops*, const void*, int, int) { return 0; }

int CountingStream::close(SDL_RWops* rw) {
  ++of(rw).closes_;
  return 0;
}

}  // namespace cadenza::test_support
