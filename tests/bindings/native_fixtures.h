#pragma once
// What the binding tests share: SDL's audio subsystem on the dummy driver, scratch files
// in /tmp that go with the test, and pointer objects over records and C data.

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interop/basic_pointers.h"
#include "interop/nx_class_pointer.h"

namespace cadenza::test_support {

// Starts SDL's audio subsystem on the dummy driver once per process.
inline void start_sdl_audio() {
  static const bool started = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return SDL_Init(SDL_INIT_AUDIO) == 0;
  }();
  ASSERT_TRUE(started) << SDL_GetError();
}

// A file in /tmp named after the process and `name`, removed when the object goes.
class TempFile {
 public:
  explicit TempFile(const std::string& name)
      : path_("/tmp/cadenza_bindings_" + std::to_string(getpid()) + "_" + name) {}
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }
  void write(const std::string& bytes) const {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path_;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }

 private:
  std::string path_;
};

// A pointer object over the record's structure.
template <class R>
runtime::Ref<interop::NX_CLASS_POINTER<R>> pointer_to(const runtime::Ref<R>& record) {
  return interop::pointer_from<interop::NX_CLASS_POINTER<R>>(record->c_pointer());
}

// A record that owns a zero-filled block of its own.
template <class R>
runtime::Ref<R> zeroed_record() {
  auto r = runtime::make_ref<R>();
  r->make();
  std::memset(r->c_pointer(), 0, R::c_size);
  return r;
}

// A one-element, zero-filled array of R that owns its block.
template <class R>
runtime::Ref<interop::NX_CLASS_ARRAY<R>> zeroed_record_array() {
  auto a = runtime::make_ref<interop::NX_CLASS_ARRAY<R>>();
  a->make({1});
  return a;
}

// A native string pointer over a C++ string's characters (which must outlive it).
inline runtime::Ref<interop::NX_INTEGER_8_POINTER> c_text(const std::string& s) {
  return interop::pointer_from<interop::NX_INTEGER_8_POINTER>(const_cast<char*>(s.c_str()));
}

}  // namespace cadenza::test_support
