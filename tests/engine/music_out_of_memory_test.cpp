// The music record that cannot be allocated. The C library's malloc is replaced in this
// program by one that, when armed, refuses the next block asked for by the engine's malloc
// binding (found by the caller's symbol), so the refusal reaches the real load.
// Built without the sanitizers, whose allocator this replacement would bypass.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "engine/music.h"
#include "music_test_support.h"
#include "tests/support/memory_stream.h"

extern "C" void* __libc_malloc(std::size_t size);

namespace {

std::atomic<bool> armed{false};

bool called_by_malloc_binding(void* caller) {
  Dl_info info;
  return dladdr(caller, &info) != 0 && info.dli_sname && std::strstr(info.dli_sname, "S_STDLIB_STATIC6malloc");
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  if (armed.load(std::memory_order_relaxed) && called_by_malloc_binding(__builtin_return_address(0))) {
    armed.store(false);
    return nullptr;
  }
  return __libc_malloc(size);
}

namespace cadenza::test_support {
namespace {

TEST(MusicLoading, RecordThatCannotBeAllocatedFailsWithOutOfMemory) {
  DiskDevice device;
  ASSERT_TRUE(device.is_open()) << sdl_error();
  MemoryStream stream(wave_file(2, 44100, 16, never_silent_s16(64, 2)));
  armed.store(true);
  auto music = engine::P_MUSIC_STATIC().load_music_stream(stream.pointer(), 0, 1);
  EXPECT_FALSE(armed.load());
  EXPECT_TRUE(music->is_null());
  EXPECT_EQ(sdl_error(), "Out of memory");
  EXPECT_EQ(stream.closes(), 1);
}

}  // namespace
}  // namespace cadenza::test_support
