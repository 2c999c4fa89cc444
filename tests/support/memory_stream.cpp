/*
 * Puts an outer SDL_RWops in front of SDL's memory stream, so that each callback finds its object
 * through hidden.unknown.data1. Seeks and reads go on to the inner stream until the first close
 * frees it; later ones are counted and refused without touching it.
 */
#include "tests/support/memory_stream.h"

#include "interop/nx_pointer.h"

namespace cadenza::test_support {

MemoryStream::MemoryStream(std::string bytes)
    : bytes_(std::move(bytes)), inner_(SDL_RWFromConstMem(bytes_.data(), int(bytes_.size()))), outer_(SDL_AllocRW()) {
  outer_->seek = &MemoryStream::seek;
  outer_->read = &MemoryStream::read;
  outer_->write = &MemoryStream::write;
  outer_->close = &MemoryStream::close;
  outer_->hidden.unknown.data1 = this;
}

MemoryStream::~MemoryStream() {
  if (closes_ == 0) SDL_RWclose(inner_);
  SDL_FreeRW(outer_);
}

runtime::Ref<engine::RwopsPtr> MemoryStream::pointer() const { return interop::pointer_from<engine::RwopsPtr>(outer_); }

int MemoryStream::position() const { return closes_ > 0 ? position_at_close_ : SDL_RWtell(inner_); }

int MemoryStream::seek(SDL_RWops* rw, int offset, int whence) {
  MemoryStream& s = self(rw);
  if (s.closes_ > 0) {
    ++s.uses_after_close_;
    return -1;
  }
  if (s.length_hidden_ && whence == RW_SEEK_END) return -1;
  return SDL_RWseek(s.inner_, offset, whence);
}

int MemoryStream::read(SDL_RWops* rw, void* buffer, int size, int count) {
  MemoryStream& s = self(rw);
  if (s.closes_ > 0) {
    ++s.uses_after_close_;
    return 0;
  }
  if (s.reads_halved_) {
    // Reads single bytes, so the position can stop inside an object: size 4 and count 3 ask for 6
    // bytes and answer 1.
    const int delivered = SDL_RWread(s.inner_, buffer, 1, size * count / 2);
    return size > 0 ? delivered / size : 0;
  }
  return SDL_RWread(s.inner_, buffer, size, count);
}

int MemoryStream::write(SDL_RWops*, const void*, int, int) { return 0; }

int MemoryStream::close(SDL_RWops* rw) {
  MemoryStream& s = self(rw);
  if (s.closes_++ == 0) {
    // The position must be taken before the next line frees the inner stream.
    s.position_at_close_ = SDL_RWtell(s.inner_);
    SDL_RWclose(s.inner_);
  }
  return 0;
}

}  // namespace cadenza::test_support
