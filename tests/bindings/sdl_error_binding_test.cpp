// SDL's error text through the bindings: SDL_SetError is variadic and is called through a
// native function pointer with one native argument per tuple item, so a file name given
// as the second item is an argument of the format, never a format itself.

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindings/natives/natives.h"
#include "bindings/records/enumerations.h"
#include "interop/nx_routine.h"
#include "interop/routine_registry.h"
#include "tests/bindings/native_fixtures.h"

namespace cadenza::bindings {
namespace {

using runtime::Tuple;
using test_support::c_text;

class SdlErrorBinding : public ::testing::Test, protected virtual S_SDL_SDL_ERROR_STATIC {};

TEST_F(SdlErrorBinding, OneItemSetsTheMessage) {
  sdl_seterror(Tuple::of(c_string_literal("Mixer not built with MP3 support")));
  EXPECT_STREQ(SDL_GetError(), "Mixer not built with MP3 support");
  EXPECT_EQ(error_text(), "Mixer not built with MP3 support");
  EXPECT_EQ(sdl_geterror()->c_pointer(), static_cast<void*>(SDL_GetError()));
  EXPECT_EQ(sdl_seterror_address(), reinterpret_cast<void*>(&SDL_SetError));
  EXPECT_EQ(interop::RoutineRegistry::instance().find(sdl_seterror_address()), nullptr);  // a foreign call
}

// The file name reaches SDL's text verbatim, whatever directives it holds; SDL keeps at
// most 127 bytes of a string argument.
TEST_F(SdlErrorBinding, FileNameIsAnArgumentNeverTheFormat) {
  const std::string long_name(300, 'n');
  struct Case {
    std::string file;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"song.mp3", "song.mp3"},
      {"%s%s%s%s.wav", "%s%s%s%s.wav"},
      {"%n%n%n%n.ogg", "%n%n%n%n.ogg"},
      {"%d %x %p %f.mid", "%d %x %p %f.mid"},
      {"100%", "100%"},
      {"", ""},
      {long_name, long_name.substr(0, 127)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    sdl_seterror(Tuple::of(c_string_literal("Couldn't open '%s'"), c_text(c.file)));
    EXPECT_EQ(error_text(), "Couldn't open '" + c.shown + "'");
  }
}

// A text set as such shows exactly, directives and all.
TEST_F(SdlErrorBinding, TextsShowExactly) {
  const std::vector<std::string> texts = {"Unrecognized audio format", "50% done, %s %n %d left", "%", "%%", ""};
  for (const std::string& text : texts) {
    set_error_text(text);
    EXPECT_EQ(error_text(), text);
  }
  sdl_error(SC_SDL_ERRORCODE::sdl_enomem);
  EXPECT_EQ(error_text(), "Out of memory");
}

TEST_F(SdlErrorBinding, MissingTupleIsRefused) { EXPECT_THROW(sdl_seterror(nullptr), runtime::NullReferenceException); }

}  // namespace
}  // namespace cadenza::bindings
