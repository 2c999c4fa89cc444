// SDL byte streams through the bindings: a file opened by sdl_rwfromfile is read, sought and
// closed through the function addresses in its SD_SDL_RWOPS record (foreign calls through
// NX_ROUTINE), and the endian readers give the file's numbers.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bindings/natives/natives.h"
#include "bindings/records/records.h"
#include "interop/nx_routine.h"
#include "tests/bindings/native_fixtures.h"

namespace cadenza::bindings {
namespace {

using interop::NX_CLASS_POINTER;
using interop::NX_NATURAL_8_ARRAY;
using interop::NX_POINTER;
using interop::NX_ROUTINE;
using runtime::Tuple;
using test_support::TempFile;

class SdlRwopsBinding : public ::testing::Test, protected virtual S_SDL_SDL_RWOPS_STATIC {};

// "FORM", then 0x11223344 little-endian, 0xA1B2C3D4 big-endian, 0xBEEF big-endian, "end".
const std::string file_bytes = std::string("FORM") + "\x44\x33\x22\x11" + "\xA1\xB2\xC3\xD4" + "\xBE\xEF" + "end";

TEST_F(SdlRwopsBinding, FileIsReadSoughtAndClosedThroughItsRecord) {
  TempFile file("stream.bin");
  file.write(file_bytes);

  Ref<NX_CLASS_POINTER<SD_SDL_RWOPS>> rw = sdl_rwfromfile(c_string_literal(file.path()), c_string_literal("rb"));
  ASSERT_FALSE(rw->is_null()) << SDL_GetError();
  EXPECT_EQ(rw->element_size(), SD_SDL_RWOPS::c_size);
  Ref<SD_SDL_RWOPS> ops = rw->item();
  const auto* native = static_cast<SDL_RWops*>(rw->c_pointer());
  EXPECT_EQ(ops->read()->c_pointer(), reinterpret_cast<void*>(native->read));

  auto buffer = runtime::make_ref<NX_NATURAL_8_ARRAY>();
  buffer->make({4});
  const Ref<NX_POINTER> stream = rw;
  EXPECT_EQ(ops->read()->integer_32_item(Tuple::of(stream, Ref<NX_POINTER>(buffer), int32_t{1}, int32_t{4})), 4);
  EXPECT_EQ(std::string(static_cast<const char*>(buffer->c_pointer()), 4), "FORM");

  EXPECT_EQ(sdl_readle32(rw), 0x11223344u);
  EXPECT_EQ(sdl_readbe32(rw), 0xA1B2C3D4u);
  EXPECT_EQ(sdl_readbe16(rw), 0xBEEF);

  Ref<NX_ROUTINE> seek = ops->seek();
  EXPECT_EQ(seek->integer_32_item(Tuple::of(stream, int32_t{-6}, int32_t{RW_SEEK_CUR})), 8);
  EXPECT_EQ(sdl_readbe32(rw), 0xA1B2C3D4u);
  EXPECT_EQ(seek->integer_32_item(Tuple::of(stream, int32_t{0}, int32_t{RW_SEEK_END})), 17);
  EXPECT_EQ(seek->integer_32_item(Tuple::of(stream, int32_t{4}, int32_t{RW_SEEK_SET})), 4);
  EXPECT_EQ(sdl_readle32(rw), 0x11223344u);

  // Two bytes are left: no whole object of four.
  EXPECT_EQ(seek->integer_32_item(Tuple::of(stream, int32_t{-2}, int32_t{RW_SEEK_END})), 15);
  EXPECT_EQ(ops->read()->integer_32_item(Tuple::of(stream, Ref<NX_POINTER>(buffer), int32_t{4}, int32_t{1})), 0);

  EXPECT_EQ(ops->close()->integer_32_item(Tuple::of(stream)), 0);  // frees the record too
}

TEST_F(SdlRwopsBinding, MissingFileGivesARecordPointerOverNull) {
  const std::string missing = "/tmp/cadenza_bindings_no_such_dir/none.wav";
  Ref<NX_CLASS_POINTER<SD_SDL_RWOPS>> rw = sdl_rwfromfile(c_string_literal(missing), c_string_literal("rb"));
  EXPECT_TRUE(rw->is_null());
  EXPECT_EQ(&rw->dynamic_type(), &NX_CLASS_POINTER<SD_SDL_RWOPS>::static_type());
  EXPECT_EQ(rw->element_size(), SD_SDL_RWOPS::c_size);
  EXPECT_THROW(sdl_rwfromfile(nullptr, c_string_literal("rb")), runtime::NullReferenceException);
}

// A stream that SDL allocated is released by sdl_freerw (a leak shows in the sanitizer build).
TEST_F(SdlRwopsBinding, FreeReleasesAnAllocatedStream) {
  SDL_RWops* allocated = SDL_AllocRW();
  ASSERT_NE(allocated, nullptr);
  sdl_freerw(interop::pointer_from<NX_CLASS_POINTER<SD_SDL_RWOPS>>(allocated));
}

}  // namespace
}  // namespace cadenza::bindings
