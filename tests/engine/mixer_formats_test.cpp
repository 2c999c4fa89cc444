// Optional formats: only MP3 is available, once its entry table is loaded; every other
// format asked for leaves its message, the last one in the fixed order winning.

#include "engine/mp3_entry_table.h"
#include "mixer_fixture.h"

namespace cadenza::test_support {
namespace {

using engine::P_DYNAMIC_MP3_STATIC;
using FormatTest = MixerTest;

// The count lives in the shared entry table, so it carries over from one test to the next in the
// same process.
int32_t mp3_load_count() { return P_DYNAMIC_MP3_STATIC().mp3_entry_points()->item()->load_count(); }

TEST_F(FormatTest, NoFormatAskedForSetsNoText) {
  mixer.set_error_text("untouched");
  EXPECT_EQ(mixer.initialize_formats(0), 0);
  EXPECT_EQ(mixer.error_text(), "untouched");
}

TEST_F(FormatTest, EachFormatNotBuiltInLeavesItsMessage) {
  struct Case {
    int32_t flags;
    const char* message;
  };
  // The combined rows pin the order: 0x10 with 0x1 and 0x2 ends on MOD, and 0x8 with 0x10 ends on
  // Ogg Vorbis, although 0x10 is the larger flag.
  const Case cases[] = {{0x10, "Mixer not built with FluidSynth support"},
                        {0x1, "Mixer not built with FLAC support"},
                        {0x2, "Mixer not built with MOD support"},
                        {0x8, "Mixer not built with Ogg Vorbis support"},
                        {0x10 | 0x1 | 0x2, "Mixer not built with MOD support"},
                        {0x8 | 0x10, "Mixer not built with Ogg Vorbis support"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    mixer.set_error_text("");
    EXPECT_EQ(mixer.initialize_formats(c.flags), 0);
    EXPECT_EQ(mixer.error_text(), c.message);
  }
  // MP3's bit is masked out because another test in the same process may already have loaded it.
  EXPECT_EQ(mixer.initialized_formats()->item() & ~0x4, 0);
}

TEST_F(FormatTest, MP3LoadsItsEntryTableOnce) {
  // Taken before the call so that the test holds in either order: the count rises by one only if
  // MP3 was not loaded yet.
  const bool loaded_before = (mixer.initialized_formats()->item() & 0x4) != 0;
  const int32_t count_before = mp3_load_count();
  EXPECT_EQ(mixer.initialize_formats(0x4), 4);
  const int32_t count = mp3_load_count();
  EXPECT_EQ(count, loaded_before ? count_before : count_before + 1);
  EXPECT_GE(count, 1);
  EXPECT_NE(mixer.initialized_formats()->item() & 0x4, 0);

  EXPECT_EQ(mixer.initialize_formats(0x4), 4);
  EXPECT_EQ(mp3_load_count(), count);

  mixer.set_error_text("");
  // All five flags at once: the result names only MP3, and the refused formats still leave their
  // text without loading the table again.
  EXPECT_EQ(mixer.initialize_formats(0x1F), 4);
  EXPECT_EQ(mixer.error_text(), "Mixer not built with Ogg Vorbis support");
  EXPECT_EQ(mp3_load_count(), count);
}

}  // namespace
}  // namespace cadenza::test_support
