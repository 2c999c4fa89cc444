// Opening WAVE and AIFF streams: the refusals with their texts and the stream closed exactly
// when the caller handed it over, the sample range of accepted files, the end of a file
// bounding what its header claims, and the rule that keeps SDL_BuildAudioCVT to what it
// can plan.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/wave_stream_support.h"
#include "tests/support/memory_stream.h"

namespace cadenza::test_support {
namespace {

// The body is PCM tag 1, stereo, 44100 Hz, 16 bits, which is the output format the fixture sets,
// so a WAVE built on it needs no conversion. The chunk takes 8 + 16 = 24 bytes, and the start
// offsets expected below count on that size.
const std::string fmt16 = riff_chunk("fmt ", format_body(1, 2, 44100, 16));
// The frame count must agree with ssnd16: 4 frames of 2 channels and 2 bytes are the 16 bytes of
// its pattern. Rows that combine the two are therefore refused for the order or the type of their
// chunks, not for their sizes.
const std::string comm16 = aiff_chunk("COMM", comm_body(2, 4, 16, extended_rate(44100)));
const std::string ssnd16 = aiff_chunk("SSND", ssnd_body(pattern(16)));

// Everything except the four format values is well formed, with 64 bytes of samples behind them,
// so a refusal can only come from the format.
std::string wave_with_format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  return riff_wave(riff_chunk("fmt ", format_body(tag, channels, rate, bits)) + riff_chunk("data", pattern(64)));
}
// The rate is passed as its ten raw bytes, not as a number, so that a test can also give negative
// and oversized rates.
std::string aiff_with(uint16_t channels, uint16_t bits, const std::string& rate) {
  return form(aiff_chunk("COMM", comm_body(channels, 8, bits, rate)) + aiff_chunk("SSND", ssnd_body(pattern(64))));
}
// Builds an 80-bit extended number from its leading bytes: two of sign and exponent, then the
// mantissa, with the rest left zero. For example 40 0E AC 44 is 44100, since the exponent 0x400E
// stands for 2^15 and the top 16 mantissa bits are 0xAC44. The head may hold at most 10 bytes,
// because the copy has no bound of its own.
std::string rate_bytes(std::initializer_list<unsigned char> head) {
  std::string bytes(10, '\0');
  std::size_t i = 0;
  for (unsigned char b : head) bytes[i++] = char(b);
  return bytes;
}

// One stream that must be refused, with the exact text SDL_GetError has to give afterwards.
struct Refusal {
  const char* name;
  std::string bytes;
  const char* text;
};

// Each row gets past the checks that come before the one it names, so the texts also pin the order
// of the checks. A file with neither AIFF chunk reports the missing SSND, and COMM is reported
// only once SSND was found. Two rows hold both chunks and still fail, because a chunk of length
// zero ends the scan. Keep a new row down to a single defect, or an earlier check will answer for
// it.
const std::vector<Refusal>& refusals() {
  // Built on the first call, when the namespace-scope strings that the rows use are already
  // initialized.
  static const std::vector<Refusal> rows = {
      {"magic of neither kind", "OggS" + pattern(40), "Unknown WAVE format"},
      {"RIFF of another form", "RIFF" + le32(40) + "AVI " + fmt16, "Unrecognized file type (not WAVE)"},
      {"RIFF header cut short", "RIFF" + le32(40), "Unrecognized file type (not WAVE)"},
      {"junk before the format", riff_wave(riff_chunk("JUNK", "abcd") + fmt16 + riff_chunk("data", "")),
       "Complex WAVE files not supported"},
      {"format tag 3", wave_with_format(3, 2, 44100, 16), "Unknown WAVE data format"},
      {"24-bit samples", wave_with_format(1, 2, 44100, 24), "Unknown PCM data format"},
      {"format body past the end", riff_wave(riff_chunk_claiming("fmt ", 100, format_body(1, 2, 44100, 16))),
       "Couldn't read chunk"},
      {"fact body past the end", riff_wave(riff_chunk_claiming("fact", 64, "abcd")), "Couldn't read chunk"},
      {"no chunk at all", riff_wave(""), "Bad WAVE file (no fmt chunk)"},
      {"only a LIST chunk", riff_wave(riff_chunk("LIST", "INFO")), "Bad WAVE file (no fmt chunk)"},
      {"no data chunk", riff_wave(fmt16), "Bad WAVE file (no data chunk)"},
      {"junk in place of data", riff_wave(fmt16 + riff_chunk("JUNK", pattern(30))), "Bad WAVE file (no data chunk)"},
      {"data header cut short", riff_wave(fmt16 + "data" + "\x10"), "Bad WAVE file (no data chunk)"},
      {"skipped chunk past the end", riff_wave(fmt16 + riff_chunk_claiming("JUNK", 5000, "xy")),
       "Bad WAVE file (no data chunk)"},
      {"odd chunk and its pad byte last", riff_wave(fmt16 + riff_chunk_padded("JUNK", "abc")),
       "Bad WAVE file (no data chunk)"},
      {"format body of 14 bytes",
       riff_wave(riff_chunk("fmt ", format_body(1, 2, 44100, 16).substr(0, 14)) + riff_chunk("data", pattern(8))),
       "Bad WAVE file (fmt chunk too short)"},
      {"format body of 15 bytes",
       riff_wave(riff_chunk("fmt ", format_body(1, 2, 44100, 16).substr(0, 15)) + riff_chunk("data", pattern(8))),
       "Bad WAVE file (fmt chunk too short)"},
      {"format length of 2^31", riff_wave(riff_chunk_claiming("fmt ", 0x80000000u, format_body(1, 2, 44100, 16))),
       "Bad WAVE file (chunk length too large)"},
      {"skipped length above 2^31", riff_wave(fmt16 + riff_chunk_claiming("JUNK", 0xFFFFFFF0u, pattern(8))),
       "Bad WAVE file (chunk length too large)"},
      {"data length of 2^31", riff_wave(fmt16 + riff_chunk_claiming("data", 0x80000000u, pattern(8))),
       "Bad WAVE file (chunk length too large)"},
      {"FORM of type AIFC", form(comm16 + ssnd16, "AIFC"), "Unrecognized file type (not AIFF)"},
      {"FORM header cut short", "FORM" + be32(4), "Unrecognized file type (not AIFF)"},
      {"no SSND chunk", form(comm16), "Bad AIFF file (no SSND chunk)"},
      {"zero-length chunk first", form(aiff_chunk("JUNK", "") + comm16 + ssnd16), "Bad AIFF file (no SSND chunk)"},
      {"no chunk after FORM", form(""), "Bad AIFF file (no SSND chunk)"},
      {"SSND fields cut short", form(comm16 + "SSND" + be32(8) + "\0\0"), "Bad AIFF file (no SSND chunk)"},
      {"no COMM chunk", form(ssnd16), "Bad AIFF file (no COMM chunk)"},
      {"COMM fields cut short", form(ssnd16 + "COMM" + be32(18) + be16(2)), "Bad AIFF file (no COMM chunk)"},
      {"zero-length chunk after SSND", form(ssnd16 + aiff_chunk("JUNK", "") + comm16), "Bad AIFF file (no COMM chunk)"},
      {"skipped chunk past the end", form(ssnd16 + aiff_chunk_claiming("JUNK", 0x90000000u, "") + comm16),
       "Bad AIFF file (no COMM chunk)"},
      {"24-bit AIFF samples", aiff_with(2, 24, extended_rate(44100)), "Unknown samplesize in data format"},
      // Formats that SDL_BuildAudioCVT cannot plan within its step table, or at all.
      {"no channels", wave_with_format(1, 0, 44100, 16), "Unsupported audio format (channels or sample rate)"},
      {"256 channels (0 in 8 bits)", wave_with_format(1, 256, 44100, 16),
       "Unsupported audio format (channels or sample rate)"},
      {"rate 0", wave_with_format(1, 2, 0, 16), "Unsupported audio format (channels or sample rate)"},
      {"rate above 2^31", wave_with_format(1, 2, 0x80000000u, 16),
       "Unsupported audio format (channels or sample rate)"},
      {"rate 1", wave_with_format(1, 2, 1, 16), "Unsupported audio format (channels or sample rate)"},
      {"8-bit mono at 345 Hz (10 steps)", wave_with_format(1, 1, 345, 8),
       "Unsupported audio format (channels or sample rate)"},
      {"3 channels at another rate", wave_with_format(1, 3, 22050, 16),
       "Unsupported audio format (channels or sample rate)"},
      {"AIFF rate 0x4000000", aiff_with(2, 16, rate_bytes({0x41, 0x00, 0x80})),
       "Unsupported audio format (channels or sample rate)"},
      {"AIFF rate 800000000", aiff_with(2, 16, rate_bytes({0x40, 0x1D, 0x80})),
       "Unsupported audio format (channels or sample rate)"},
      {"AIFF negative rate", aiff_with(2, 16, rate_bytes({0xC0, 0x0E, 0xAC, 0x44})),
       "Unsupported audio format (channels or sample rate)"},
      {"AIFF without channels", aiff_with(0, 16, extended_rate(44100)),
       "Unsupported audio format (channels or sample rate)"},
  };
  return rows;
}

using WaveOpenTest = WaveStreamTest;

// The table runs twice, because a refusal has to treat the stream differently depending on who
// owns it: with free_source 0 it stays open for the caller, with 1 it is closed exactly once.
TEST_F(WaveOpenTest, RefusalsSetTheirTextAndCloseTheStreamOnlyWhenHandedOver) {
  for (const Refusal& row : refusals()) {
    for (int32_t free_source : {0, 1}) {
      SCOPED_TRACE(std::string(row.name) + ", free_source " + std::to_string(free_source));
      // Each attempt needs its own stream, since the one before has moved its position and may
      // have closed it.
      MemoryStream stream(row.bytes);
      // Without this, the text left by the previous row could pass for this one's, as many
      // neighbouring rows expect the same text.
      SDL_ClearError();
      auto opened = open(stream.rw(), free_source);
      EXPECT_TRUE(opened->is_null());
      EXPECT_EQ(error(), row.text);
      // The flag doubles as the expected number of closes, so a double close fails just as a
      // missing one does.
      EXPECT_EQ(stream.closes(), free_source);
      // Catches a refusal that closes the stream first and then still reads or seeks in it.
      EXPECT_EQ(stream.uses_after_close(), 0);
    }
  }
}

// The file itself is acceptable, so the missing output format is the only reason to refuse it.
// SetUp puts a real format back before the next test.
TEST_F(WaveOpenTest, RefusesBeforeMusicOutputStarted) {
  use_output(0, 0, 0);
  for (int32_t free_source : {0, 1}) {
    MemoryStream stream(wave_file(2, 44100, 16, pattern(64)));
    EXPECT_TRUE(open(stream.rw(), free_source)->is_null());
    EXPECT_EQ(error(), "WAV music output not started");
    EXPECT_EQ(stream.closes(), free_source);
  }
}

// A successful open must leave the stream open in both cases, since the samples are still to be
// read from it; the close belongs to the release.
TEST_F(WaveOpenTest, ReleaseClosesOnlyAHandedOverStream) {
  for (int32_t free_source : {0, 1}) {
    MemoryStream stream(wave_file(2, 44100, 16, pattern(64)));
    auto opened = open(stream.rw(), free_source);
    ASSERT_FALSE(opened->is_null()) << error();
    EXPECT_EQ(stream.closes(), 0);
    // Streams from open are not on the fixture's list, so the test releases them itself, while its
    // MemoryStream is still alive.
    wave.release_wave_stream(opened);
    EXPECT_EQ(stream.closes(), free_source);
  }
  wave.release_wave_stream(interop::pointer_from<WavStreamPtr>(nullptr));  // nothing to release
}

// The samples start after the 12-byte RIFF header, the 24-byte format chunk and the 8-byte data
// header: 12 + 24 + 8 = 44.
TEST_F(WaveOpenTest, CanonicalWaveInTheDeviceFormatNeedsNoConversion) {
  TempFile file("sound", wave_file(2, 44100, 16, pattern(1000)));
  auto stream = open_file(file);
  ASSERT_FALSE(stream->is_null()) << error();
  EXPECT_EQ(start_of(stream), 44);
  EXPECT_EQ(stop_of(stream), 44 + 1000);
  EXPECT_EQ(cvt_of(stream).needed, 0);
}

// Chunks before and after the WAVE format are read or skipped, AIFF chunks come in any
// order; the sample range is the body of "data", or the SSND data after its offset.
TEST_F(WaveOpenTest, AcceptedFilesGiveTheRangeOfTheirSamples) {
  // The body is 8 + 4 + 5 = 17 bytes, so the chunk takes 25 bytes here and 26 in its padded form.
  // That one byte is the difference between the expected starts of the two variants.
  const std::string list = riff_chunk("LIST", "INFOISFT" + le32(5) + "abcde");  // odd length, no pad byte
  const std::string fact = riff_chunk("fact", le32(250));
  const std::string padded_list = riff_chunk_padded("LIST", "INFOISFT" + le32(5) + "abcde");
  const std::string long_format = riff_chunk("fmt ", format_body(1, 2, 44100, 16) + le16(0));
  const std::string odd_format = format_body(1, 2, 44100, 16) + "x";
  const std::string data = riff_chunk("data", pattern(100));
  // 25 frames of 2 channels and 2 bytes are 100 bytes, the same amount as in the WAVE data chunk,
  // so one check of the stop serves all the cases.
  const std::string comm = aiff_chunk("COMM", comm_body(2, 25, 16, extended_rate(44100)));
  // The offset of 6 moves the samples 6 bytes beyond the 8-byte chunk header and the 8 bytes of
  // SSND fields, which is the 16 + 6 in the expected starts.
  const std::string ssnd = aiff_chunk("SSND", ssnd_body(pattern(100), 6));
  struct Case {
    const char* name;
    std::string bytes;
    // Written in the table as a sum of chunk sizes in file order, ending with the header in front
    // of the samples.
    int32_t start;
    uint16_t format;  // the conversion's source format; 0 when none is needed
  };
  // The WAVE rows come in pairs that differ only in the pad byte: a 7-byte JUNK body puts the
  // samples at 12 + 24 + 16 + 8 = 60 with it and at 59 without it. A reader that always skipped
  // the byte, or never did, would fail half of each pair. The AIFF rows expect a source format
  // because their samples are big-endian and the device takes little-endian ones.
  const std::vector<Case> cases = {
      {"LIST and fact before fmt", riff_wave(list + fact + fmt16 + data), 12 + 25 + 12 + 24 + 8, 0},
      {"chunks between fmt and data", riff_wave(fmt16 + riff_chunk("JUNK", pattern(7)) + fact + data),
       12 + 24 + 15 + 12 + 8, 0},
      {"format body of 18 bytes", riff_wave(long_format + data), 12 + 26 + 8, 0},
      // A body of odd length is followed by a pad byte, or, where the writer left it out, by
      // the next chunk.
      {"padded LIST before fmt", riff_wave(padded_list + fmt16 + data), 12 + 26 + 24 + 8, 0},
      {"padded LIST before fact", riff_wave(padded_list + fact + fmt16 + data), 12 + 26 + 12 + 24 + 8, 0},
      {"LIST without its pad byte before fmt", riff_wave(list + fmt16 + data), 12 + 25 + 24 + 8, 0},
      {"padded format body of 17 bytes", riff_wave(riff_chunk_padded("fmt ", odd_format) + data), 12 + 26 + 8, 0},
      {"format body of 17 bytes without its pad byte", riff_wave(riff_chunk("fmt ", odd_format) + data), 12 + 25 + 8,
       0},
      {"padded chunk between fmt and fact", riff_wave(fmt16 + riff_chunk_padded("JUNK", pattern(7)) + fact + data),
       12 + 24 + 16 + 12 + 8, 0},
      {"padded chunk right before data", riff_wave(fmt16 + riff_chunk_padded("JUNK", pattern(7)) + data),
       12 + 24 + 16 + 8, 0},
      {"pad byte 'x' before data", riff_wave(fmt16 + riff_chunk("JUNK", pattern(7)) + "x" + data), 12 + 24 + 16 + 8, 0},
      // After the pad byte would stand "atad" (the length 100 reads 'd'): printable, but no
      // identifier that writers use, where "data" is.
      {"chunk without its pad byte right before data", riff_wave(fmt16 + riff_chunk("JUNK", pattern(7)) + data),
       12 + 24 + 15 + 8, 0},
      {"COMM then SSND", form(comm + ssnd), 12 + 26 + 16 + 6, AUDIO_S16MSB},
      {"SSND before COMM", form(ssnd + comm), 12 + 16 + 6, AUDIO_S16MSB},
      {"other AIFF chunks skipped", form(aiff_chunk("NAME", "song") + ssnd + aiff_chunk("ANNO", "x") + comm),
       12 + 12 + 16 + 6, AUDIO_S16MSB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream in_memory(c.bytes);
    auto stream = open(in_memory.rw(), 0);
    ASSERT_FALSE(stream->is_null()) << error();
    EXPECT_EQ(start_of(stream), c.start);
    EXPECT_EQ(stop_of(stream), c.start + 100);
    EXPECT_EQ(cvt_of(stream).src_format, c.format);
    // Released within the loop, because the stream still reads from in_memory, which ends with
    // this iteration.
    wave.release_wave_stream(stream);
  }
}

// The sample data ends where the file ends, whatever the header claims, so that playback
// reaches the end; real files, whose seeks may go past the end.
TEST_F(WaveOpenTest, SampleDataEndsNoLaterThanTheFile) {
  // Shorter than the length claimed in each case, so the end of the file has to decide.
  const std::string samples = pattern(600);
  struct Case {
    const char* name;
    std::string bytes;
    int32_t start;
  };
  // In the last case 0x80000001 frames of 4 bytes are 0x200000004 bytes, which 32 bits cut down to
  // 4; a reader working in 32 bits would stop at 58 instead of 654. In the second case 44 plus the
  // claimed length no longer fits a signed 32-bit position. The AIFF start is 12 + 26 + 16 = 54.
  const std::vector<Case> cases = {
      {"data length past the end", riff_wave(fmt16 + riff_chunk_claiming("data", 1000000, samples)), 44},
      {"data length of 2^31 - 1", riff_wave(fmt16 + riff_chunk_claiming("data", 0x7FFFFFFFu, samples)), 44},
      {"frame count past the end",
       form(aiff_chunk("COMM", comm_body(2, 1000000, 16, extended_rate(44100))) +
            aiff_chunk("SSND", ssnd_body(samples))),
       54},
      {"frame count whose byte count wraps 32 bits",
       form(aiff_chunk("COMM", comm_body(2, 0x80000001u, 16, extended_rate(44100))) +
            aiff_chunk("SSND", ssnd_body(samples))),
       54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file("sound", c.bytes);
    auto stream = open_file(file);
    ASSERT_FALSE(stream->is_null()) << error();
    EXPECT_EQ(start_of(stream), c.start);
    // The sample chunk comes last in each case, so the size of the file is also the end of the
    // samples.
    EXPECT_EQ(stop_of(stream), int32_t(c.bytes.size()));
  }
}

// The chunk's length is honest; only the offset field points far past the file. The sum 54 +
// 0x7FFFFF00 still fits a signed 32-bit integer, so what is tested is the bound at the end of the
// file. Opening succeeds with an empty range, and beginning such a stream must not leave it
// active.
TEST_F(WaveOpenTest, AiffDataOffsetPastTheEndLeavesNoSamples) {
  TempFile file("sound", form(comm16 + aiff_chunk_claiming("SSND", 16, be32(0x7FFFFF00u) + be32(0) + pattern(8))));
  auto stream = open_file(file);
  ASSERT_FALSE(stream->is_null()) << error();
  EXPECT_EQ(start_of(stream), stop_of(stream));
  wave.begin_wave_stream(stream);
  EXPECT_FALSE(wave.wave_stream_active());
}

// A stream that cannot tell its length still ends every scan at its end.
TEST_F(WaveOpenTest, StreamOfUnknownLengthEndsTheScanAtItsEnd) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  };
  // With a known length the same two WAVE files are refused as having no data or no fmt chunk.
  // Here the scan only notices the end when a read fails, hence the other text. The AIFF scan
  // gives the same text either way.
  const std::vector<Case> cases = {
      {"no data chunk", riff_wave(fmt16 + riff_chunk("JUNK", pattern(30))), "Couldn't read chunk"},
      {"no fmt chunk", riff_wave(riff_chunk("LIST", "INFO")), "Couldn't read chunk"},
      {"no COMM chunk", form(ssnd16 + aiff_chunk("JUNK", pattern(12))), "Bad AIFF file (no COMM chunk)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream stream(c.bytes);
    // Has to come before open, which would otherwise find out the length.
    stream.hide_length();
    EXPECT_TRUE(open(stream.rw(), 1)->is_null());
    EXPECT_EQ(error(), c.text);
    EXPECT_EQ(stream.closes(), 1);
  }
  MemoryStream whole(wave_file(2, 44100, 16, pattern(64)));
  whole.hide_length();
  auto opened = open(whole.rw(), 0);
  ASSERT_FALSE(opened->is_null()) << error();
  // With no file length to bound it, the stop comes from the length in the data header alone.
  EXPECT_EQ(stop_of(opened), 44 + 64);
  wave.release_wave_stream(opened);
}

// The largest plan SDL's table holds is 9 steps: 8-bit mono to 16-bit stereo is 3, and
// 346 Hz to 44.1 kHz 6 doublings, while 345 Hz takes 7. 346 Hz is no power of two from the
// device's rate, so the stream's own conversion is the 3 steps of format and channels, and
// the resampler makes the rate change.
TEST_F(WaveOpenTest, ConversionOfNineStepsIsAccepted) {
  // Counted in full the plan has 3 + 6 = 9 steps and is accepted, while the refusal table holds
  // the same format at 345 Hz, with 10. The two together pin the limit from both sides.
  MemoryStream in_memory(wave_with_format(1, 1, 346, 8));
  auto stream = open(in_memory.rw(), 0);
  ASSERT_FALSE(stream->is_null()) << error();
  const SDL_AudioCVT& cvt = cvt_of(stream);
  EXPECT_EQ(cvt.needed, 1);
  EXPECT_EQ(cvt.filter_index, 3);
  // SDL runs the filters up to the first null entry, so the list must end right after the third
  // step.
  EXPECT_EQ(cvt.filters[3], nullptr);
  wave.release_wave_stream(stream);
}

// Calls the conversion directly, including for rates that open would refuse. Negative numbers give
// 0, and exponents too large give a fixed value whatever the mantissa is; the refusal table relies
// on both to have such files turned away by the rate check.
TEST_F(WaveOpenTest, AiffRateBytesToInteger) {
  struct Case {
    std::string bytes;
    int32_t rate;
  };
  // The last two rows sit on either side of a limit: exponent 0x401C stands for 2^29 and still
  // converts exactly, to 0x20000000, while 0x401D stands for 2^30 and gives the fixed 800000000.
  const std::vector<Case> cases = {
      {extended_rate(44100), 44100},
      {extended_rate(22050), 22050},
      {extended_rate(8000), 8000},
      {extended_rate(1), 1},
      {extended_rate(0x3FFFFFFF), 0x3FFFFFFF},       // the largest below 2^30
      {rate_bytes({0xC0, 0x0E, 0xAC, 0x44}), 0},     // negative
      {rate_bytes({0x3F, 0xFF, 0x80}), 1},           // below 1: exponent byte 0x3F
      {rate_bytes({0x41, 0x00}), 0x4000000},         // exponent beyond 2^256
      {rate_bytes({0x40, 0x1D, 0xFF}), 800000000},   // exponent 2^30 and more
      {rate_bytes({0x40, 0x1C, 0x80}), 0x20000000},  // exponent 2^29: the narrowest shift
  };
  for (const Case& c : cases) {
    auto bytes = interop::array_of_size<interop::NX_NATURAL_8_ARRAY>(10);
    std::memcpy(bytes->c_pointer(), c.bytes.data(), 10);
    EXPECT_EQ(wave.aiff_rate_to_integer(bytes), c.rate);
  }
}

}  // namespace
}  // namespace cadenza::test_support
