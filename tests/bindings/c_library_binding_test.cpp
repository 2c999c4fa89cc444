// Bindings of the C library, SDL's environment lookup and SDL's clock, called on an object
// that inherits them the way an engine module does: the results are new pointer objects of
// the declared classes and extents, numbers come back unchanged, and a missing argument
// object is refused before the native function runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bindings/natives/natives.h"
#include "tests/bindings/native_fixtures.h"

namespace cadenza::bindings {
namespace {

using interop::NX_INTEGER_8_POINTER;
using interop::NX_NATURAL_8_ARRAY;
using interop::NX_POINTER;
using interop::NX_VOID_POINTER;
using interop::pointer_from;
using runtime::NullReferenceException;
using test_support::c_text;

// Inherits its bindings as the modules do, with NX_UTILITIES shared through all of them.
class CLibraryBinding : public ::testing::Test,
                        protected virtual S_STDLIB_STATIC,
                        protected virtual S_STRING_STATIC,
                        protected virtual S_CTYPE_STATIC,
                        protected virtual S_SDL_SDL_STDINC_STATIC,
                        protected virtual S_SDL_SDL_TIMER_STATIC {};

constexpr int32_t unknown = NX_POINTER::unknown_extent;

// malloc's object covers n bytes, also for n = 0; free leaves the object's address alone;
// realloc answers a new object of the new extent over the moved block and leaves p at the
// old address; a pointer over null reallocates like malloc.
TEST_F(CLibraryBinding, AllocationResultsCarryTheirExtent) {
  Ref<NX_VOID_POINTER> empty = malloc(0);
  EXPECT_EQ(&empty->dynamic_type(), &NX_VOID_POINTER::static_type());
  EXPECT_EQ(empty->byte_count(), 0);
  free(empty);

  Ref<NX_VOID_POINTER> p = malloc(16);
  ASSERT_FALSE(p->is_null());
  EXPECT_EQ(p->byte_count(), 16);
  std::memcpy(p->c_pointer(), "fifteen bytes..", 16);
  void* old = p->c_pointer();

  Ref<NX_VOID_POINTER> q = realloc(p, 1 << 20);  // large enough to move the block
  ASSERT_FALSE(q->is_null());
  EXPECT_EQ(q->byte_count(), 1 << 20);
  EXPECT_EQ(p->c_pointer(), old);
  EXPECT_EQ(p->byte_count(), 16);
  EXPECT_STREQ(static_cast<const char*>(q->c_pointer()), "fifteen bytes..");

  void* freed = q->c_pointer();
  free(q);
  EXPECT_EQ(q->c_pointer(), freed);

  Ref<NX_VOID_POINTER> fresh = realloc(pointer_from<NX_VOID_POINTER>(nullptr), 8);
  ASSERT_FALSE(fresh->is_null());
  EXPECT_EQ(fresh->byte_count(), 8);
  c_free(fresh->c_pointer());
  free(pointer_from<NX_VOID_POINTER>(nullptr));  // free(NULL) does nothing
}

// A failed allocation still answers an object of extent n, over null.
TEST_F(CLibraryBinding, FailedAllocationGivesAnObjectOverNull) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's allocator stops the process on an impossible size";
#else
  Ref<NX_VOID_POINTER> p = malloc(0x7FFFFFF0);
  Ref<NX_VOID_POINTER> q = malloc(0x7FFFFFF0);  // two of these never fit in 32 bits
  EXPECT_TRUE(p->is_null() || q->is_null());
  EXPECT_EQ(p->byte_count(), 0x7FFFFFF0);
  EXPECT_EQ(q->byte_count(), 0x7FFFFFF0);
  free(p);
  free(q);
#endif
}

// String results are NX_INTEGER_8_POINTER of unknown extent, over null when nothing matched;
// memcpy and memset answer NX_VOID_POINTER over the destination.
TEST_F(CLibraryBinding, StringAndMemoryResults) {
  const std::string path = "music/set/track.01.mp3";
  auto s = c_text(path);

  Ref<NX_INTEGER_8_POINTER> dot = strrchr(s, '.');
  EXPECT_EQ(&dot->dynamic_type(), &NX_INTEGER_8_POINTER::static_type());
  EXPECT_EQ(dot->c_pointer(), path.c_str() + path.rfind('.'));
  EXPECT_EQ(dot->byte_count(), unknown);
  EXPECT_EQ(strrchr(s, '/')->c_pointer(), path.c_str() + path.rfind('/'));
  EXPECT_TRUE(strrchr(s, 'z')->is_null());
  EXPECT_TRUE(strrchr(c_string_literal("abc"), 'b')->c_pointer() != nullptr);  // arrays are accepted too

  struct Compare {
    const char* a;
    const char* b;
    int32_t n;
    int sign_strcmp;
    int sign_strncmp;
  };
  const std::vector<Compare> cases = {
      {"mp3", "mp3", 3, 0, 0},    {"MP3", "mp3", 3, -1, -1}, {"ogg", "mp3", 3, 1, 1},
      {"flac", "flax", 3, -1, 0}, {"wav", "wave", 3, -1, 0}, {"", "a", 0, -1, 0},
  };
  auto sign = [](int32_t v) { return (v > 0) - (v < 0); };
  for (const Compare& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(sign(strcmp(c_string_literal(c.a), c_string_literal(c.b))), c.sign_strcmp);
    EXPECT_EQ(sign(strncmp(c_string_literal(c.a), c_string_literal(c.b), c.n)), c.sign_strncmp);
  }

  auto block = runtime::make_ref<NX_NATURAL_8_ARRAY>();
  block->make({8});
  Ref<NX_VOID_POINTER> set = memset(block, 0x1AB, 6);  // the byte value is cut to 8 bits
  EXPECT_EQ(set->c_pointer(), block->c_pointer());
  EXPECT_EQ(set->byte_count(), unknown);
  EXPECT_EQ(block->i_th(5), 0xAB);
  EXPECT_EQ(block->i_th(6), 0);

  Ref<NX_VOID_POINTER> copied = memcpy(block->plus(2), c_string_literal("xyz"), 3);
  EXPECT_EQ(copied->c_pointer(), block->plus(2)->c_pointer());
  EXPECT_EQ(&copied->dynamic_type(), &NX_VOID_POINTER::static_type());
  const std::vector<uint8_t> expected = {0xAB, 0xAB, 'x', 'y', 'z', 0xAB, 0, 0};
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(block->i_th(i), expected[static_cast<std::size_t>(i)]) << i;
}

// A missing argument object raises the null-reference exception before the call: the
// destination is not written.
TEST_F(CLibraryBinding, MissingArgumentObjectsAreRefusedBeforeTheCall) {
  auto block = runtime::make_ref<NX_NATURAL_8_ARRAY>();
  block->make({4});
  EXPECT_THROW(memcpy(block, nullptr, 4), NullReferenceException);
  EXPECT_THROW(memset(nullptr, 0, 4), NullReferenceException);
  EXPECT_THROW(free(nullptr), NullReferenceException);
  EXPECT_THROW(realloc(nullptr, 4), NullReferenceException);
  EXPECT_THROW(strcmp(c_string_literal("a"), nullptr), NullReferenceException);
  EXPECT_THROW(sdl_getenv(nullptr), NullReferenceException);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(block->i_th(i), 0);
}

TEST_F(CLibraryBinding, ToupperAndEnvironment) {
  EXPECT_EQ(toupper('m'), 'M');
  EXPECT_EQ(toupper('P'), 'P');
  EXPECT_EQ(toupper('3'), '3');

  unsetenv("CADENZA_UNSET_VARIABLE");
  Ref<NX_INTEGER_8_POINTER> none = sdl_getenv(c_string_literal("CADENZA_UNSET_VARIABLE"));
  EXPECT_EQ(&none->dynamic_type(), &NX_INTEGER_8_POINTER::static_type());
  EXPECT_TRUE(none->is_null());

  setenv("CADENZA_SET_VARIABLE", "timidity.cfg", 1);
  Ref<NX_INTEGER_8_POINTER> value = sdl_getenv(c_string_literal("CADENZA_SET_VARIABLE"));
  ASSERT_FALSE(value->is_null());
  EXPECT_EQ(string_from_c_pointer(value), "timidity.cfg");
  EXPECT_EQ(value->byte_count(), unknown);
}

TEST_F(CLibraryBinding, TicksAdvanceAcrossADelay) {
  test_support::start_sdl_audio();
  const uint32_t before = sdl_getticks();
  sdl_delay(30);
  EXPECT_GE(sdl_getticks() - before, 30u);
}

}  // namespace
}  // namespace cadenza::bindings
