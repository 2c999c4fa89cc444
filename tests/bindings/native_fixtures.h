#pragma once
// What the binding tests share: SDL's audio subsystem on the dummy driver, and pointer
// objects over records and C data.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "interop/basic_pointers.h"
#include "interop/nx_class_pointer.h"
#include "tests/support/temp_file.h"

namespace cadenza::test_support {

// Starts SDL's audio subsystem on the dummy driver once per process.
inline void start_sdl_audio() {
  static const bool started = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return SDL_Init(SDL_INIT_AUDIO) == 0;
  }();
  ASSERT_TRUE(started) << SDL_GetError();
}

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
