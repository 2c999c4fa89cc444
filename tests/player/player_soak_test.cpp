// A long run of the player's main road: open, play, pause, resume and stop a thousand
// times, the music ending on its own now and then. Run under the sanitizers it shows that
// no path leaks, races the audio thread into a fault, or deadlocks.

#include <gtest/gtest.h>

#include "player_fixture.h"

namespace cadenza::test_support {
namespace {

class PlayerSoakTest : public PlayerTest {
 protected:
  PlayerSoakTest() : PlayerTest(false) {}
};

TEST_F(PlayerSoakTest, ThousandRoundsOfOpenPlayPauseResumeStop) {
  // A short song (about 50 ms), so that music ending on its own is quick.
  TempFile song("soak.wav", indexed_wave(2205));
  const std::string name = song.name();
  for (int round = 0; round < 1000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    open(song.path());
    ASSERT_EQ(controls(), (Controls{"Pause", true, true, name}));
    if (round % 5 == 4) {
      ASSERT_TRUE(wait_for_music_end());
      ASSERT_EQ(controls(), (Controls{"Play", true, false, name}));
      press("Play");
      ASSERT_EQ(controls(), (Controls{"Pause", true, true, name}));
    }
    press("Pause");
    ASSERT_EQ(controls(), (Controls{"Play", true, true, name}));
    press("Play");
    ASSERT_EQ(controls(), (Controls{"Pause", true, true, name}));
    if (round % 7 == 6) {
      // The music may end just before Stop is pressed, or be stopped first: the reset comes
      // before or after the press, or the press finds Stop disabled already.
      sink.release();
      press_if_sensitive("Stop");
      sink.hold();
    } else {
      press("Stop");
    }
    ASSERT_EQ(controls(), (Controls{"Play", true, false, name}));
  }
  EXPECT_TRUE(answerer.take_messages().empty());
}

}  // namespace
}  // namespace cadenza::test_support
