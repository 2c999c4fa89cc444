// The MP3 entry table before and after its loads, and the effect set-up and teardown.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/effects.h"
#include "engine/mp3_entry_table.h"

namespace cadenza::engine {
namespace {

using interop::NX_ROUTINE;
using interop::pointer_from;

// Each entry of the table with the closure that belongs in it.
std::vector<std::pair<Ref<NX_ROUTINE>, Ref<NX_ROUTINE>>> entries_and_closures(P_DYNAMIC_MP3_STATIC& mp3) {
  auto t = mp3.mp3_entry_points()->item();
  return {
      {t->actualspec_entry(), mp3.smpeg_actualspec_address()},
      {t->delete_entry(), mp3.smpeg_delete_address()},
      {t->enableaudio_entry(), mp3.smpeg_enableaudio_address()},
      {t->enablevideo_entry(), mp3.smpeg_enablevideo_address()},
      {t->new_rwops_entry(), mp3.smpeg_new_rwops_address()},
      {t->play_entry(), mp3.smpeg_play_address()},
      {t->playaudio_entry(), mp3.smpeg_playaudio_address()},
      {t->rewind_entry(), mp3.smpeg_rewind_address()},
      {t->setvolume_entry(), mp3.smpeg_setvolume_address()},
      {t->skip_entry(), mp3.smpeg_skip_address()},
      {t->status_entry(), mp3.smpeg_status_address()},
      {t->stop_entry(), mp3.smpeg_stop_address()},
      {t->wantedspec_entry(), mp3.smpeg_wantedspec_address()},
  };
}

// One test for the whole life of the process-wide table: empty, filled once, counted.
TEST(Mp3EntryTableTest, EmptyUntilLoadedThenFilledOnceAndCounted) {
  P_DYNAMIC_MP3_STATIC mp3;
  auto table = mp3.mp3_entry_points()->item();
  EXPECT_EQ(table->load_count(), 0);
  const uint32_t* words = static_cast<const uint32_t*>(table->c_pointer());
  for (int i = 0; i < 15; ++i) EXPECT_EQ(words[i], 0u) << "word " << i;  // count, handle, 13 entries

  EXPECT_EQ(mp3.load_mp3_entry_points(), 0);
  EXPECT_EQ(table->load_count(), 1);
  EXPECT_EQ(words[1], 0u);  // the module handle stays null
  std::vector<void*> first;
  for (auto& [entry, closure] : entries_and_closures(mp3)) {
    EXPECT_FALSE(entry->is_null());
    EXPECT_EQ(entry->c_pointer(), closure->c_pointer());
    first.push_back(entry->c_pointer());
  }

  EXPECT_EQ(P_DYNAMIC_MP3_STATIC().load_mp3_entry_points(), 0);
  EXPECT_EQ(table->load_count(), 2);
  std::vector<void*> second;
  for (auto& [entry, closure] : entries_and_closures(mp3)) second.push_back(entry->c_pointer());
  EXPECT_EQ(second, first);
  EXPECT_EQ(mp3.mp3_entry_points()->item()->c_pointer(), table->c_pointer());  // one table for the run
}

TEST(EffectsTest, FastEffectsFollowWhetherTheVariableIsSet) {
  P_EFFECTS_INTERNAL_STATIC effects;
  struct Case {
    const char* value;  // null: unset
    int32_t requested;
  };
  for (const Case& c : {Case{nullptr, 0}, Case{"", 1}, Case{"1", 1}, Case{"0", 1}, Case{nullptr, 0}}) {
    if (c.value) {
      setenv("CAD_EFFECTSMAXSPEED", c.value, 1);
    } else {
      unsetenv("CAD_EFFECTSMAXSPEED");
    }
    effects.prepare_effects();
    EXPECT_EQ(effects.fast_effects_requested()->item(), c.requested) << (c.value ? c.value : "unset");
  }
  unsetenv("CAD_EFFECTSMAXSPEED");
}

TEST(EffectsTest, TeardownFreesTheArgumentRecordsAndResetsTheCells) {
  P_EFFECT_POSITION_STATIC position;
  auto expect_reset = [&] {
    EXPECT_EQ(position.position_channel_count()->item(), 0);
    EXPECT_TRUE(position.position_args_table()->item()->is_null());
    EXPECT_TRUE(position.global_position_args()->item()->is_null());
  };
  P_EFFECTS_INTERNAL_STATIC().release_effects();  // nothing allocated
  expect_reset();

  // Records as the positional effect would leave them: LeakSanitizer sees any not freed.
  auto table = position.malloc(2 * 4);
  auto as_table = pointer_from<PositionArgsTable>(table->c_pointer());
  as_table->set_i_th(position.malloc(48), 0);
  as_table->set_i_th(position.malloc(48), 1);
  position.position_args_table()->put(as_table);
  position.position_channel_count()->put(2);
  position.global_position_args()->put(pointer_from<PositionArgsPtr>(position.malloc(48)->c_pointer()));
  P_EFFECTS_INTERNAL_STATIC().release_effects();
  expect_reset();
  P_EFFECTS_INTERNAL_STATIC().release_effects();  // again, when already empty
  expect_reset();
}

}  // namespace
}  // namespace cadenza::engine
