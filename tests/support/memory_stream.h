#pragma once
// SDL's own memory stream, watched: it counts how often it is closed, and what is asked of
// it after the close. A close through it closes the memory stream once; the record itself
// stays until the object goes, so that a second close, or a use after the close, is counted
// instead of touching freed memory.

#include <SDL.h>

#include <string>

#include "engine/engine_types.h"
#include "tests/support/bytes.h"

namespace cadenza::test_support {

class MemoryStream {
 public:
  explicit MemoryStream(std::string bytes);
  explicit MemoryStream(const Bytes& bytes) : MemoryStream(to_text(bytes)) {}
  ~MemoryStream();
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  SDL_RWops* rw() const { return outer_; }
  // A new stream pointer object over the SDL_RWops.
  runtime::Ref<engine::RwopsPtr> pointer() const;
  int closes() const { return closes_; }
  // The read position of the memory stream (as it stood at the first close).
  int position() const;
  // Seeks and reads made after the first close (each answers as a failure).
  int uses_after_close() const { return uses_after_close_; }
  // Seeks from the end fail from now on: a stream that cannot tell its length.
  void hide_length() { length_hidden_ = true; }
  // Reads deliver the first half of the bytes asked for from now on, as a read that meets
  // the end of a file early does, and answer the whole objects among them.
  void halve_reads() { reads_halved_ = true; }

 private:
  static int seek(SDL_RWops* rw, int offset, int whence);
  static int read(SDL_RWops* rw, void* buffer, int size, int count);
  static int write(SDL_RWops* rw, const void* buffer, int size, int count);
  static int close(SDL_RWops* rw);
  static MemoryStream& self(SDL_RWops* rw) { return *static_cast<MemoryStream*>(rw->hidden.unknown.data1); }

  std::string bytes_;
  SDL_RWops* inner_;
  SDL_RWops* outer_;
  int closes_ = 0;
  int position_at_close_ = 0;
  int uses_after_close_ = 0;
  bool length_hidden_ = false;
  bool reads_halved_ = false;
};

}  // namespace cadenza::test_support
