// Opening and closing the sound device: the reference count, the reopen with another
// format, a refused open, the initial channel records and lists, and an open whose channel
// table cannot be allocated.

#include "mixer_fixture.h"
#include "tests/support/failing_allocation.h"

namespace cadenza::test_support {
namespace {

using interop::NX_INTEGER_8_POINTER;

// With a count of 0 the loop never touches the list, so this also works after the last close, when
// the list is null. The list is fetched anew on each call because adding a name may move it.
std::vector<std::string> sample_decoders(P_MIXER_STATIC& mixer) {
  std::vector<std::string> names;
  auto list = mixer.sample_decoder_names()->item();
  for (int32_t i = 0; i < mixer.sample_decoder_count()->item(); ++i)
    names.push_back(P_MIXER_STATIC::string_from_c_pointer(list->i_th(i)));
  return names;
}

using DeviceTest = MixerTest;

TEST_F(DeviceTest, SameFormatOnlyCountsAndTheLastCloseClosesTheDevice) {
  ASSERT_EQ(mixer.open_audio_device(frequency, s16, stereo, frames), 0);
  // Kept to show that an open which only counts goes on using the same records, with whatever is
  // playing in them.
  auto table = mixer.channel_table()->item()->c_pointer();
  // Frequency and chunk size are not compared.
  ASSERT_EQ(mixer.open_audio_device(22050, s16, stereo, 512), 0);
  EXPECT_EQ(mixer.audio_open_count()->item(), 2);
  EXPECT_EQ(mixer.channel_table()->item()->c_pointer(), table);
  // The second caller asked for 22050 and still got 0 as the answer, so a caller has to read the
  // obtained spec to learn the real rate.
  EXPECT_EQ(mixer.obtained_audio_spec()->item()->item()->freq(), frequency);
  // Three names, not six: only a full open registers the decoders.
  EXPECT_EQ(sample_decoders(mixer).size(), 3u);

  mixer.close_audio_device();
  EXPECT_EQ(mixer.audio_open_count()->item(), 1);
  EXPECT_NE(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
  EXPECT_EQ(mixer.channel_table()->item()->c_pointer(), table);

  mixer.close_audio_device();
  EXPECT_EQ(mixer.audio_open_count()->item(), 0);
  EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
  EXPECT_TRUE(mixer.channel_table()->item()->is_null());
  // A count of 8 therefore does not prove that there is a table to index.
  EXPECT_EQ(mixer.channel_count()->item(), 8);  // kept while the table is gone
  EXPECT_TRUE(mixer.sample_decoder_names()->item()->is_null());
  EXPECT_EQ(mixer.sample_decoder_count()->item(), 0);

  // The count stays at 0 instead of falling to -1.
  mixer.close_audio_device();  // nothing left to close
  EXPECT_EQ(mixer.audio_open_count()->item(), 0);
}

TEST_F(DeviceTest, AnotherFormatClosesCompletelyAndOpensAnew) {
  ASSERT_EQ(mixer.open_audio_device(frequency, s16, stereo, frames), 0);
  // The count is 2 here, so the reopen below has to drop both opens: it ends at 1, not at 2 or 3.
  ASSERT_EQ(mixer.open_audio_device(frequency, s16, stereo, frames), 0);
  // This volume and the music volume are moved off their initial 128, so that reading 128 after
  // the reopen proves they were written again.
  mixer.set_channel_volume(2, 10);
  P_MUSIC_STATIC().change_music_volume(20);

  ASSERT_EQ(mixer.open_audio_device(22050, u8, 1, 512), 0);
  EXPECT_EQ(mixer.audio_open_count()->item(), 1);
  auto granted = mixer.obtained_audio_spec()->item()->item();
  EXPECT_EQ(granted->format(), u8);
  EXPECT_EQ(granted->channels(), 1);
  EXPECT_EQ(granted->freq(), 22050);
  // Everything a full open sets up is new.
  EXPECT_EQ(mixer.set_channel_volume(2, -1), 128);
  EXPECT_EQ(P_MUSIC_STATIC().change_music_volume(-1), 128);
  EXPECT_EQ(sample_decoders(mixer), (std::vector<std::string>{"WAVE", "AIFF", "VOC"}));

  // Another channel count is another format too.
  ASSERT_EQ(mixer.open_audio_device(22050, u8, stereo, 512), 0);
  // Only the channel count differs from the open before. Had that open merely been counted, this
  // would be 2.
  EXPECT_EQ(mixer.audio_open_count()->item(), 1);
  EXPECT_EQ(mixer.obtained_audio_spec()->item()->item()->channels(), stereo);
}

TEST_F(DeviceTest, ARefusedOpenLeavesTheCountAtZeroAndTheNextOpenTriesAgain) {
  struct Case {
    const char* driver;
    int32_t channels;
  };
  const Case cases[] = {
      {"dummy", 3},                // a channel count SDL refuses
      {"disk", stereo},            // a driver that cannot open its output
      {"no_such_driver", stereo},  // a driver SDL does not have
  };
  // SDL's disk driver writes its output to the file named here. The directory does not exist, so
  // opening that driver fails.
  setenv("SDL_DISKAUDIOFILE", "/nonexistent-directory/out.raw", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    // Cleared for each case, so that the text found below comes from this open and not from an
    // earlier one.
    mixer.set_error_text("");
    EXPECT_EQ(mixer.open_audio_device(frequency, s16, c.channels, frames), -1);
    // If a refused open were counted, the next one with the same format would only raise the count
    // and never open a device.
    EXPECT_EQ(mixer.audio_open_count()->item(), 0);
    EXPECT_TRUE(mixer.channel_table()->item()->is_null());
    EXPECT_NE(mixer.error_text(), "");

    // The next open starts SDL's audio afresh and takes the driver named now.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(mixer.open_audio_device(frequency, s16, stereo, frames), 0);
    EXPECT_EQ(mixer.audio_open_count()->item(), 1);
    // Without this the disk case would ask for the format that is already open, be counted and
    // answer 0, and its driver would never be tried.
    close_completely();
  }
}

TEST_F(DeviceTest, AFullOpenWritesEveryChannelsInitialValues) {
  // Set away from 128 so that the check after the open shows the open itself writes the music
  // volume.
  P_MUSIC_STATIC().change_music_volume(5);
  ASSERT_EQ(mixer.open_audio_device(frequency, s16, stereo, frames), 0);
  ASSERT_EQ(mixer.channel_count()->item(), 8);
  for (int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    auto c = channel(i);
    EXPECT_TRUE(c->chunk()->is_null());
    EXPECT_EQ(c->playing(), 0);
    EXPECT_EQ(c->paused(), 0);
    EXPECT_EQ(c->volume(), 128);
    EXPECT_EQ(c->looping(), 0);
    // The tag starts at -1 and the three volumes at 128, so zeroing the table's memory would not
    // be enough to set up a record.
    EXPECT_EQ(get_i32(c, tag_offset), -1);
    EXPECT_EQ(c->expire(), 0u);
    EXPECT_EQ(c->fading(), 0);
    EXPECT_EQ(c->fade_volume(), 128);
    EXPECT_EQ(c->fade_volume_reset(), 128);
    EXPECT_TRUE(c->effects()->is_null());
  }
  EXPECT_EQ(P_MUSIC_STATIC().change_music_volume(-1), 128);
  EXPECT_EQ(sample_decoders(mixer), (std::vector<std::string>{"WAVE", "AIFF", "VOC"}));

  auto granted = mixer.obtained_audio_spec()->item()->item();
  EXPECT_EQ(granted->freq(), frequency);
  EXPECT_EQ(granted->format(), s16);
  EXPECT_EQ(granted->channels(), stereo);
  EXPECT_EQ(granted->samples(), frames);
  // A full open leaves the device running. SDL may call the callback from then on, so the records
  // have to be complete before the device starts.
  EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
}

TEST_F(DeviceTest, TheCallbackEntryIsOneClosureForTheRun) {
  auto entry = mixer.audio_callback_routine();
  // Another instance answers the same entry. SDL keeps the callback's address for as long as the
  // device is open, so the closure behind it must stay in place.
  EXPECT_EQ(P_MIXER_STATIC().audio_callback_routine(), entry);
  ASSERT_FALSE(entry->is_null());
  EXPECT_TRUE(entry->routine());  // an own closure, over a routine object
}

TEST_F(DeviceTest, AChannelTableThatCannotBeAllocatedFailsTheOpenCleanly) {
  mixer.set_error_text("");
  // The allocation to fail is picked by its size, that of eight channel records. If the table's
  // size changes, this no longer matches, and the check that no failure is pending reports it.
  fail_next_malloc_of(8 * PD_CAD_CHANNEL::c_size);
  EXPECT_EQ(mixer.open_audio_device(frequency, s16, stereo, frames), -1);
  EXPECT_FALSE(malloc_failure_pending());
  EXPECT_EQ(mixer.error_text(), "Out of memory");
  EXPECT_EQ(mixer.audio_open_count()->item(), 0);
  EXPECT_TRUE(mixer.channel_table()->item()->is_null());
  EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
  // The music output that this open prepared is released again.
  EXPECT_EQ(P_MUSIC_STATIC().milliseconds_per_step()->item(), 0);
  EXPECT_EQ(P_MUSIC_STATIC().music_decoder_count()->item(), 0);
  EXPECT_EQ(mixer.sample_decoder_count()->item(), 0);

  // The failure was used up, so the same call now does a full open. Channel 7 is the last record,
  // and its 128 shows that the new table was written to its end.
  ASSERT_EQ(mixer.open_audio_device(frequency, s16, stereo, frames), 0);
  EXPECT_EQ(mixer.audio_open_count()->item(), 1);
  EXPECT_EQ(channel(7)->volume(), 128);
}

TEST_F(DeviceTest, ANameThatCannotBeAddedIsDropped) {
  ASSERT_EQ(mixer.open_audio_device(frequency, s16, stereo, frames), 0);
  auto before = mixer.sample_decoder_names()->item()->c_pointer();
  // Three names are registered, so a fourth grows the list to four entries of 4 bytes each, 16
  // bytes in all.
  fail_next_realloc_to(4 * 4);
  mixer.register_sample_decoder(P_MIXER_STATIC::c_string_literal("MOD"));
  EXPECT_FALSE(realloc_failure_pending());
  // A failed realloc leaves the old block valid. The list has to keep that address, as storing the
  // null result would lose the three names.
  EXPECT_EQ(mixer.sample_decoder_names()->item()->c_pointer(), before);
  EXPECT_EQ(sample_decoders(mixer), (std::vector<std::string>{"WAVE", "AIFF", "VOC"}));

  mixer.register_sample_decoder(P_MIXER_STATIC::c_string_literal("MOD"));
  // The dropped name did not raise the count, so the second try lands right after VOC, with no
  // gap.
  EXPECT_EQ(sample_decoders(mixer), (std::vector<std::string>{"WAVE", "AIFF", "VOC", "MOD"}));
}

}  // namespace
}  // namespace cadenza::test_support
