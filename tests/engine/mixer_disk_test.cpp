// End to end through SDL's disk driver: a channel started under the audio lock is mixed by
// SDL's own audio thread, and the file the driver writes holds the chunk's bytes exactly
// (volume 128 into silence), starting at a buffer's start, with silence around them.

#include <atomic>
#include <string>

#include <unistd.h>

#include "disk_device.h"
#include "mixer_fixture.h"

namespace cadenza::test_support {
namespace {

class DiskTest : public MixerTest {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out_.path().c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
  }

  Bytes output() const { return read_file(out_.path()); }

  TempFile out_{"mixer_disk.raw"};
};

TEST_F(DiskTest, SDLsThreadMixesAStartedChannelIntoTheOutput) {
  std::atomic<int32_t> finished{-1};
  mixer.channel_finished_routine()->put(finished_closure([&](int32_t c) { finished.store(c); }));
  ASSERT_EQ(mixer.open_audio_device(frequency, s16, stereo, frames), 0);
  TestChunk chunk(ramp_samples(3 * buffer_bytes + 1000));
  {
    SDL_LockAudio();
    start_channel(channel(6), chunk);
    SDL_UnlockAudio();
  }
  ASSERT_TRUE(wait_until([&] { return finished.load() >= 0; }));
  ASSERT_EQ(finished.load(), 6);
  // The chunk and a buffer of silence after it, counted from the first sound: how many
  // buffers SDL writes in a given time depends on the machine's load.
  ASSERT_TRUE(wait_for_sound(out_.path(), static_cast<off_t>(chunk.samples.size() + buffer_bytes)));
  close_completely();

  const auto bytes = output();
  std::size_t start = 0;
  while (start < bytes.size() && bytes[start] == 0) ++start;
  ASSERT_LT(start, bytes.size());
  EXPECT_EQ(start % buffer_bytes, 0u);
  ASSERT_GE(bytes.size(), start + chunk.samples.size() + buffer_bytes);
  EXPECT_TRUE(
      std::equal(chunk.samples.begin(), chunk.samples.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start)));
  const auto after = bytes.begin() + static_cast<std::ptrdiff_t>(start + chunk.samples.size());
  EXPECT_TRUE(std::all_of(after, bytes.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace cadenza::test_support
