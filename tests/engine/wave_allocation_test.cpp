// The WAV stream module when an allocation fails: the stream record, a chunk body, the
// conversion buffer. Every malloc of the system's code passes through failing_allocation.cpp.

#include <gtest/gtest.h>

#include "tests/engine/wave_stream_support.h"
#include "tests/support/failing_allocation.h"
#include "tests/support/memory_stream.h"

namespace cadenza::test_support {
namespace {

using WaveAllocationTest = WaveStreamTest;

std::string sdl_out_of_memory_text() {
  SDL_Error(SDL_ENOMEM);
  std::string text = SDL_GetError();
  SDL_ClearError();
  return text;
}

TEST_F(WaveAllocationTest, FailedAllocationsWhileOpeningRefuseWithTheirText) {
  struct Case {
    const char* name;
    std::size_t size;
    std::string text;
  };
  // A format body of 18 bytes: a size that no other allocation of the open asks for.
  const std::string file = riff_wave(riff_chunk("fmt ", format_body(1, 2, 44100, 16) + le16(0)) +
                                     riff_chunk("data", pattern(64)));
  const std::vector<Case> cases = {
      {"stream record", 104, sdl_out_of_memory_text()},
      {"format chunk body", 18, "Out of memory"},
  };
  for (const Case& c : cases) {
    for (int32_t free_source : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + ", free_source " + std::to_string(free_source));
      MemoryStream stream(file);
      fail_next_malloc_of(c.size);
      EXPECT_TRUE(open(stream.rw(), free_source)->is_null());
      EXPECT_FALSE(malloc_failure_pending());
      EXPECT_EQ(error(), c.text);
      EXPECT_EQ(stream.closes(), free_source);
    }
  }
}

// 8-bit mono at 22.05 kHz to 16-bit stereo at 44.1 kHz: 512 source bytes per fill, in a
// buffer of 8 times that.
TEST_F(WaveAllocationTest, FillWithoutAConversionBufferAddsNothingAndTriesAgain) {
  const std::string samples = pattern(2000);
  TempFile file("sound", wave_file(1, 22050, 8, samples));
  auto stream = open_file(file);
  ASSERT_FALSE(stream->is_null()) << error();
  wave.begin_wave_stream(stream);
  const std::vector<uint8_t> before(4096, 0x11);
  int32_t left = -1;
  fail_next_malloc_of(512 * 8);
  EXPECT_EQ(fill(4096, left, before), before);
  EXPECT_FALSE(malloc_failure_pending());
  EXPECT_EQ(left, 0);
  EXPECT_EQ(cvt_of(stream).buf, nullptr);

  const auto expected = sdl_converted_mix(samples.substr(0, 512), AUDIO_U8, 1, 22050, AUDIO_S16LSB, 2, 44100,
                                          std::vector<uint8_t>(4096, 0));
  EXPECT_EQ(fill(4096, left), expected);
  EXPECT_NE(cvt_of(stream).buf, nullptr);
}

// The first converting fill allocates the conversion buffer and the later fills that need
// the same source length keep it. Counted rather than compared by address: glibc may hand a
// freed block's address back to the next allocation.
TEST_F(WaveAllocationTest, LaterFillsKeepTheConversionBuffer) {
  TempFile file("sound", wave_file(1, 22050, 8, pattern(2000)));
  auto stream = open_file(file);
  ASSERT_FALSE(stream->is_null()) << error();
  wave.begin_wave_stream(stream);
  count_mallocs_of(512 * 8);
  int32_t left = -1;
  fill(4096, left);
  EXPECT_EQ(counted_mallocs(), 1u);
  for (int later = 0; later < 3; ++later) fill(4096, left);  // 512, 512 and the last 464 bytes
  EXPECT_EQ(left, (512 - 464) * 8);
  EXPECT_EQ(counted_mallocs(), 1u);
}

}  // namespace
}  // namespace cadenza::test_support
