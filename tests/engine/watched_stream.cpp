/*
 * Serves a string as an SDL_RWops whose callbacks forward to an inner memory stream, counting
 * closes and the seeks and reads that come after the first one.
 */
#include "tests/engine/watched_stream.h"

namespace cadenza::test_support {

// inner_ reads bytes_ in place, so bytes_ must be initialized first and stay unchanged.
WatchedStream::WatchedStream(std::string bytes)
    : bytes_(std::move(bytes)), inner_(SDL_RWFromConstMem(bytes_.data(), int(bytes_.size()))), outer_(SDL_AllocRW()) {
  outer_->seek = &WatchedStream::seek;
  outer_->read = &WatchedStream::read;
  outer_->write = &WatchedStream::write;
  outer_->close = &WatchedStream::close;
  outer_->hidden.unknown.data1 = this;
}

WatchedStream::~WatchedStream() {
  if (closes_ == 0) SDL_RWclose(inner_);
  SDL_FreeRW(outer_);
}

int WatchedStream::seek(SDL_RWops* rw, int offset, int whence) {
  WatchedStream& s = self(rw);
  if (s.closes_ > 0) {
    ++s.uses_after_close_;
    return -1;
  }
  // Hides the length from callers that measure it by seeking to the end.
  if (s.length_hidden_ && whence == RW_SEEK_END) return -1;
  return SDL_RWseek(s.inner_, offset, whence);
}

int WatchedStream::read(SDL_RWops* rw, void* buffer, int size, int count) {
  WatchedStream& s = self(rw);
  if (s.closes_ > 0) {
    ++s.uses_after_close_;
    return 0;
  }
  return SDL_RWread(s.inner_, buffer, size, count);
}

int WatchedStream::write(SDL_RWops*, const void*, int, int) { return 0; }

int WatchedStream::close(SDL_RWops* rw) {
  WatchedStream& s = self(rw);
  // Only the first close frees inner_; outer_ lives until the destructor, so later calls still
  // reach the counters.
  if (s.closes_++ == 0) SDL_RWclose(s.inner_);
  return 0;
}

}  // namespace cadenza::test_support
