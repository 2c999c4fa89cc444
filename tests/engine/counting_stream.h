#pragma once
// A byte stream over memory that counts how often it is closed, so that tests can see a
// stream closed exactly once, or not at all, whatever the load did with it.

#include <SDL.h>

#include "tests/support/audio_files.h"
#include "tests/support/signals.h"
#include "tests/support/temp_file.h"
#include "engine/engine_types.h"

namespace cadenza::test_support {

class CountingStream {
 public:
  explicit CountingStream(Bytes bytes);
  ~CountingStream();
  CountingStream(const CountingStream&) = delete;
  CountingStream& operator=(const CountingStream&) = delete;

  // A new stream pointer object over the SDL_RWops.
  runtime::Ref<engine::RwopsPtr> pointer() const;
  SDL_RWops* rwops() const { return rw_; }
  int closes() const { return closes_; }
  int position() const { return static_cast<int>(at_); }

 private:
  static int seek(SDL_RWops* rw, int offset, int whence);
  static int read(SDL_RWops* rw, void* to, int size, int count);
  static int write(SDL_RWops* rw, const void* from, int size, int count);
  static int close(SDL_RWops* rw);
  static CountingStream& of(SDL_RWops* rw) { return *static_cast<CountingStream*>(rw->hidden.unknown.data1); }

  Bytes bytes_;
  std::size_t at_ = 0;
  int closes_ = 0;
  SDL_RWops* rw_;
};

}  // namespace cadenza::test_support
