// Filling audio buffers from WAVE and AIFF files written by the tests: the direct path adds
// exactly the file's samples, the converting path exactly what SDL's own conversion of the
// same samples gives, each at the stream volume; the bytes left over at the end, the kept
// conversion buffer, and the end of a stream whose header claims more than the file holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/wave_stream_support.h"
#include "tests/support/memory_stream.h"

namespace cadenza::test_support {
namespace {

std::vector<uint8_t> with_tail(std::vector<uint8_t> head, std::size_t size, uint8_t fill_byte) {
  head.resize(size, fill_byte);
  return head;
}

using WaveFillTest = WaveStreamTest;

TEST_F(WaveFillTest, DirectFillAddsExactlyTheFileSamples) {
  const std::string samples = pattern(10000);
  TempFile file("sound", wave_file(2, 44100, 16, samples));
  auto stream = open_file(file);
  ASSERT_FALSE(stream->is_null()) << error();
  wave.begin_wave_stream(stream);
  int32_t left = -1;

  EXPECT_EQ(fill(4096, left), to_bytes(samples.substr(0, 4096)));
  EXPECT_EQ(left, 0);

  // Added to what the buffer holds, as SDL_MixAudio adds.
  const std::vector<uint8_t> before = to_bytes(pattern(4096, 7));
  std::vector<uint8_t> expected = before;
  SDL_MixAudio(expected.data(), reinterpret_cast<const Uint8*>(samples.data()) + 4096, 4096, SDL_MIX_MAXVOLUME);
  EXPECT_EQ(fill(4096, left, before), expected);
  EXPECT_EQ(left, 0);

  // 1808 bytes remain: they are added, the rest of the buffer is left as it was.
  EXPECT_EQ(fill(4096, left), with_tail(to_bytes(samples.substr(8192)), 4096, 0));
  EXPECT_EQ(left, 4096 - 1808);

  EXPECT_FALSE(wave.wave_stream_active());
  EXPECT_EQ(fill(4096, left, before), before);
  EXPECT_EQ(left, 0);
}

TEST_F(WaveFillTest, FillAtHalfVolumeEqualsSdlMixAtHalf) {
  const std::string samples = pattern(4096);
  TempFile file("sound", wave_file(2, 44100, 16, samples));
  auto stream = open_file(file);
  ASSERT_FALSE(stream->is_null()) << error();
  wave.begin_wave_stream(stream);
  wave.set_wave_volume(64);
  std::vector<uint8_t> expected(4096, 0);
  SDL_MixAudio(expected.data(), reinterpret_cast<const Uint8*>(samples.data()), 4096, 64);
  int32_t left = -1;
  EXPECT_EQ(fill(4096, left), expected);
}

struct Converted {
  const char* name;
  bool aiff;
  uint16_t channels;
  uint32_t rate;
  uint16_t bits;
  uint16_t sdl_format;
};

// Each fill reads the source bytes that make 4096 output bytes, converts them and mixes
// the result; the output equals SDL's conversion of the same slice of samples.
TEST_F(WaveFillTest, ConvertedFillsMatchSdlsOwnConversion) {
  const std::vector<Converted> cases = {
      {"8-bit mono 22.05 kHz WAVE", false, 1, 22050, 8, AUDIO_U8},
      {"16-bit mono 22.05 kHz WAVE", false, 1, 22050, 16, AUDIO_S16LSB},
      {"8-bit mono 22.05 kHz AIFF", true, 1, 22050, 8, AUDIO_S8},
      {"16-bit stereo 44.1 kHz big-endian AIFF", true, 2, 44100, 16, AUDIO_S16MSB},
      {"16-bit stereo 11.025 kHz big-endian AIFF", true, 2, 11025, 16, AUDIO_S16MSB},
      // The channel count in its low 8 bits, as SDL's 8-bit field and the expected mix take it.
      {"258 channels (2 in 8 bits) 22.05 kHz WAVE", false, 258, 22050, 16, AUDIO_S16LSB},
  };
  for (const Converted& c : cases) {
    for (int volume : {SDL_MIX_MAXVOLUME, 64}) {
      SCOPED_TRACE(std::string(c.name) + ", volume " + std::to_string(volume));
      const std::string samples = pattern(5000 + 4 * 37);
      TempFile file("sound", c.aiff ? aiff_file(c.channels, c.rate, c.bits, samples)
                                    : wave_file(c.channels, c.rate, c.bits, samples));
      auto stream = open_file(file);
      ASSERT_FALSE(stream->is_null()) << error();
      const SDL_AudioCVT& cvt = cvt_of(stream);
      ASSERT_EQ(cvt.needed, 1);
      ASSERT_EQ(cvt.src_format, c.sdl_format);
      wave.begin_wave_stream(stream);
      wave.set_wave_volume(volume);

      const int32_t per_fill = int32_t(4096 / cvt.len_ratio);
      std::size_t read = 0;
      int fills = 0;
      while (wave.wave_stream_active()) {
        ASSERT_LT(++fills, 100);
        const std::size_t slice = std::min<std::size_t>(std::size_t(per_fill), samples.size() - read);
        const auto expected = sdl_converted_mix(samples.substr(read, slice), c.sdl_format, c.channels, int(c.rate),
                                                AUDIO_S16LSB, 2, 44100, std::vector<uint8_t>(4096, 0), volume);
        int32_t left = -1;
        EXPECT_EQ(fill(4096, left), expected) << "fill " << fills;
        EXPECT_EQ(left, int32_t((per_fill - int32_t(slice)) * cvt.len_ratio));
        read += slice;
      }
      EXPECT_EQ(read, samples.size());
      release(stream);
    }
  }
}

TEST_F(WaveFillTest, BytesLeftOverAtTheEnd) {
  int32_t left = -1;
  {
    SCOPED_TRACE("no conversion, 1000 bytes left");
    const std::string samples = pattern(1000);
    TempFile file("sound", wave_file(2, 44100, 16, samples));
    auto stream = open_file(file);
    wave.begin_wave_stream(stream);
    EXPECT_EQ(fill(4096, left), with_tail(to_bytes(samples), 4096, 0));
    EXPECT_EQ(left, 3096);
  }
  // 16-bit mono to stereo doubles the length: 4096 output bytes want 2048 source bytes.
  for (int32_t remaining : {1000, 1001}) {
    SCOPED_TRACE("conversion of ratio 2, " + std::to_string(remaining) + " bytes left");
    const std::string samples = pattern(std::size_t(remaining));
    TempFile file("sound", wave_file(1, 44100, 16, samples));
    auto stream = open_file(file);
    ASSERT_DOUBLE_EQ(cvt_of(stream).len_ratio, 2.0);
    wave.begin_wave_stream(stream);
    const auto expected = sdl_converted_mix(samples.substr(0, 1000), AUDIO_S16LSB, 1, 44100, AUDIO_S16LSB, 2, 44100,
                                            std::vector<uint8_t>(4096, 0));
    EXPECT_EQ(fill(4096, left), expected);
    EXPECT_EQ(left, (2048 - remaining) * 2);
    EXPECT_EQ(cvt_of(stream).len, 1000);  // a whole number of 16-bit samples converted
    EXPECT_EQ(cvt_of(stream).len_cvt, 2000);
  }
}

// The sample data ends where "data" does, also when a chunk follows it: a LIST chunk of
// loud bytes after the samples is never played, in the device format or through a conversion.
TEST_F(WaveFillTest, ChunkAfterTheDataIsNeverPlayed) {
  const std::string loud = riff_chunk("LIST", "INFOICMT" + le32(6000) + std::string(6000, '\x7F'));
  for (uint16_t channels : {2, 1}) {
    for (std::size_t size : {std::size_t(1000), std::size_t(5000)}) {
      SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(size) + " sample bytes");
      const std::string samples = pattern(size);
      TempFile file("sound", riff_wave(riff_chunk("fmt ", format_body(1, channels, 44100, 16)) +
                                       riff_chunk("data", samples) + loud));
      auto stream = open_file(file);
      ASSERT_FALSE(stream->is_null()) << error();
      ASSERT_EQ(stop_of(stream), 44 + int32_t(size));
      const int32_t per_fill = channels == 2 ? 4096 : 2048;  // the source bytes that make 4096 output bytes
      wave.begin_wave_stream(stream);
      std::size_t read = 0;
      int fills = 0;
      while (wave.wave_stream_active()) {
        ASSERT_LT(++fills, 10);
        const std::size_t slice = std::min(std::size_t(per_fill), size - read);
        const auto expected = sdl_converted_mix(samples.substr(read, slice), AUDIO_S16LSB, channels, 44100,
                                                AUDIO_S16LSB, 2, 44100, std::vector<uint8_t>(4096, 0));
        int32_t left = -1;
        EXPECT_EQ(fill(4096, left), expected) << "fill " << fills;
        read += slice;
      }
      EXPECT_EQ(read, size);
      release(stream);
    }
  }
}

// A read that delivers less than it was asked for: what it did not deliver is added as
// silence, not as what the previous fill left in the kept sample buffer.
TEST_F(WaveFillTest, ShortReadAddsSilenceForWhatItDidNotDeliver) {
  const std::string samples = pattern(3 * 4096);
  MemoryStream in_memory(wave_file(2, 44100, 16, samples));
  auto stream = open(in_memory.rw(), 0);
  ASSERT_FALSE(stream->is_null()) << error();
  ASSERT_EQ(cvt_of(stream).needed, 0);
  wave.begin_wave_stream(stream);
  int32_t left = -1;
  EXPECT_EQ(fill(4096, left), to_bytes(samples.substr(0, 4096)));

  in_memory.halve_reads();
  EXPECT_EQ(fill(4096, left), with_tail(to_bytes(samples.substr(4096, 2048)), 4096, 0));
  EXPECT_EQ(left, 0);
  release(stream);
}

TEST_F(WaveFillTest, ConversionBufferIsKeptWhileTheLengthNeededStays) {
  const std::string samples = pattern(1300);
  TempFile file("sound", wave_file(1, 22050, 8, samples));
  auto stream = open_file(file);
  const SDL_AudioCVT& cvt = cvt_of(stream);
  ASSERT_DOUBLE_EQ(cvt.len_ratio, 8.0);
  wave.begin_wave_stream(stream);
  EXPECT_EQ(cvt.buf, nullptr);  // made by the first converting fill
  int32_t left = -1;
  fill(4096, left);
  const Uint8* kept = cvt.buf;
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(cvt.len, 512);
  fill(4096, left);
  EXPECT_EQ(cvt.buf, kept);
  fill(4096, left);  // 276 bytes remain: the length last read
  EXPECT_EQ(cvt.len, 276);
  EXPECT_EQ(left, (512 - 276) * 8);

  wave.begin_wave_stream(stream);  // replay from the first sample
  const auto expected = sdl_converted_mix(samples.substr(0, 512), AUDIO_U8, 1, 22050, AUDIO_S16LSB, 2, 44100,
                                          std::vector<uint8_t>(4096, 0));
  EXPECT_EQ(fill(4096, left), expected);
  EXPECT_EQ(cvt.len, 512);
}

TEST_F(WaveFillTest, NothingIsAddedWithoutDataToAdd) {
  const std::vector<uint8_t> before = to_bytes(pattern(4096, 3));
  int32_t left = -1;
  EXPECT_EQ(fill(4096, left, before), before);  // no current stream
  EXPECT_EQ(left, 0);
  EXPECT_FALSE(wave.wave_stream_active());

  TempFile file("sound", wave_file(2, 44100, 16, pattern(256)));
  auto stream = open_file(file);
  wave.begin_wave_stream(stream);
  SDL_RWops* rw = static_cast<SDL_RWops*>(stream->item()->rw()->c_pointer());
  for (int position : {44 + 256, 44 + 300}) {  // at and past the end of the samples
    SDL_RWseek(rw, position, RW_SEEK_SET);
    EXPECT_FALSE(wave.wave_stream_active());
    EXPECT_EQ(fill(4096, left, before), before);
    EXPECT_EQ(left, 0);
  }
  wave.end_wave_stream();
  EXPECT_FALSE(wave.wave_stream_active());
}

// A header that claims more sample bytes than the file holds: the fills add what the file
// has, then the stream is no longer active, so the music's end is reached.
TEST_F(WaveFillTest, OverlongHeaderStillReachesTheEnd) {
  const std::string samples = pattern(6000);
  const std::string overlong_wave = riff_wave(riff_chunk("fmt ", format_body(1, 2, 44100, 16)) +
                                              riff_chunk_claiming("data", 1000000, samples));
  const std::string overlong_aiff = form(aiff_chunk("COMM", comm_body(1, 1000000, 8, extended_rate(22050))) +
                                         aiff_chunk("SSND", ssnd_body(samples)));
  for (const std::string* bytes : {&overlong_wave, &overlong_aiff}) {
    for (bool from_file : {true, false}) {
      SCOPED_TRACE(std::string(bytes == &overlong_wave ? "WAVE" : "AIFF") + (from_file ? " file" : " in memory"));
      TempFile file("sound", *bytes);
      MemoryStream in_memory(*bytes);
      auto stream = from_file ? open_file(file) : open(in_memory.rw(), 0);
      ASSERT_FALSE(stream->is_null()) << error();
      EXPECT_EQ(stop_of(stream), int32_t(bytes->size()));
      wave.begin_wave_stream(stream);
      int fills = 0;
      int32_t left = 0;
      while (wave.wave_stream_active()) {
        ASSERT_LT(++fills, 100);
        fill(4096, left);
      }
      EXPECT_GT(left, 0);
      const double ratio = cvt_of(stream).needed ? cvt_of(stream).len_ratio : 1.0;
      EXPECT_EQ(fills, int(std::ceil(6000 * ratio / 4096)));
      wave.end_wave_stream();
      if (!from_file) release(stream);
    }
  }
}

}  // namespace
}  // namespace cadenza::test_support
