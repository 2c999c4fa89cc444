// The shared fixtures hold what the other tests take for granted: a temp file goes with its
// object and never shares a path, the file images have the layouts the readers expect
// field for field, and the memory stream counts closes and what comes after them.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/audio_files.h"
#include "tests/support/memory_stream.h"
#include "tests/support/signals.h"
#include "tests/support/temp_file.h"

namespace cadenza::test_support {
namespace {

// Any failure of stat counts as absent, and a folder counts as existing.
bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

TEST(TempFile, IsWrittenRemovedWithItsObjectAndNeverSharesAPath) {
  std::string path;
  {
    TempFile a("same.wav", std::string("abc"));
    TempFile b("same.wav");
    path = a.path();
    EXPECT_NE(a.path(), b.path());
    EXPECT_EQ(read_file(a.path()), to_bytes("abc"));
    // b was given no bytes, so it has a path but no file yet.
    EXPECT_FALSE(exists(b.path()));
    // The folder's name ends in the process id, which keeps test processes apart.
    EXPECT_NE(a.path().find("_" + std::to_string(getpid()) + "/"), std::string::npos) << a.path();
    // 9 is the length of "_same.wav"; what stands before it is the counter that makes the name
    // unique.
    EXPECT_EQ(a.name().substr(a.name().size() - 9), "_same.wav");
    EXPECT_EQ(a.path().substr(0, a.path().size() - a.name().size()).back(), '/');
  }
  EXPECT_FALSE(exists(path));
}

TEST(AudioFiles, WaveHasTheCanonicalHeader) {
  const std::string samples = "\x01\x02\x03\x04";
  // The RIFF size leaves out its own 8-byte header: 44 header bytes + 4 sample bytes - 8 = 40. A
  // frame is 2 channels of 2 bytes, hence the byte rate of 22050 * 4 and the block size of 4.
  const std::string expected = std::string("RIFF") + le32(40) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(2) +
                               le32(22050) + le32(22050 * 4) + le16(4) + le16(16) + "data" + le32(4) + samples;
  EXPECT_EQ(wave_file(2, 22050, 16, samples), expected);
  EXPECT_EQ(wave_file(2, 22050, 16, to_bytes(samples)), to_bytes(expected));
  EXPECT_EQ(std::string("\x34\x12", 2), le16(0x1234));
  EXPECT_EQ(std::string("\x12\x34\x56\x78", 4), be32(0x12345678));
}

TEST(AudioFiles, AiffHasCommAndSsndWithTheRateAsAnExtendedReal) {
  // 44100 = 0xAC44 * 2^0: exponent 15 (biased 0x400E), mantissa 0xAC44 at the top.
  EXPECT_EQ(extended_rate(44100), std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10));
  // 1 is 2^0, so the biased exponent is 0x3FFF, and the mantissa's leading 1 is stored explicitly
  // as 0x80. The length 10 is passed because the literal holds zero bytes, where the string would
  // otherwise end.
  EXPECT_EQ(extended_rate(1), std::string("\x3F\xFF\x80\0\0\0\0\0\0\0", 10));
  const std::string samples(6, '\x07');
  // The FORM size adds up "AIFF" (4), the COMM chunk (8 + 18), the SSND header with its offset and
  // block size (8 + 8) and 6 sample bytes. Those 6 bytes are 3 mono frames of 16 bits.
  const std::string expected = std::string("FORM") + be32(4 + 26 + 16 + 6) + "AIFF" + "COMM" + be32(18) + be16(1) +
                               be32(3) + be16(16) + extended_rate(44100) + "SSND" + be32(8 + 6) + be32(0) + be32(0) +
                               samples;
  EXPECT_EQ(aiff_file(1, 44100, 16, samples), expected);
  EXPECT_EQ(aiff_file(1, 44100, 16, to_bytes(samples)), to_bytes(expected));
}

TEST(AudioFiles, ToneWaveIsASineOfTheAskedFormat) {
  const Bytes wide = tone_wave(1, 2, 8000, 16, 2000.0);  // a quarter period a frame
  ASSERT_EQ(wide.size(), 44u + 8000 * 4);
  auto sample16 = [&](int frame, int channel) {
    // The cast brings back the sign: bytes 0x20 0xD1 join to 0xD120, which is -12000 as int16_t.
    return static_cast<int16_t>(wide[44 + frame * 4 + channel * 2] | wide[44 + frame * 4 + channel * 2 + 1] << 8);
  };
  EXPECT_EQ(sample16(0, 0), 0);
  EXPECT_EQ(sample16(1, 0), 12000);
  EXPECT_EQ(sample16(1, 1), 12000);
  EXPECT_EQ(sample16(3, 0), -12000);
  const Bytes narrow = tone_wave(1, 1, 8000, 8, 2000.0);
  ASSERT_EQ(narrow.size(), 44u + 8000);
  EXPECT_EQ(narrow[44], 128);
  // 8-bit samples swing by 100 around 128, so the peaks are 228 and 28.
  EXPECT_EQ(narrow[45], 228);
  EXPECT_EQ(narrow[47], 28);
}

TEST(MemoryStream, CountsClosesAndRefusesWhatComesAfterThem) {
  MemoryStream stream(std::string("0123456789"));
  char got[4] = {};
  EXPECT_EQ(SDL_RWseek(stream.rw(), 0, RW_SEEK_END), 10);
  EXPECT_EQ(SDL_RWseek(stream.rw(), 6, RW_SEEK_SET), 6);
  // SDL_RWread counts objects, not bytes: 2 objects of 2 bytes fill all of `got`.
  EXPECT_EQ(SDL_RWread(stream.rw(), got, 2, 2), 2);
  EXPECT_EQ(std::string(got, 4), "6789");
  EXPECT_EQ(stream.position(), 10);
  stream.hide_length();
  EXPECT_EQ(SDL_RWseek(stream.rw(), 0, RW_SEEK_END), -1);
  EXPECT_EQ(SDL_RWseek(stream.rw(), 2, RW_SEEK_SET), 2);

  EXPECT_EQ(stream.closes(), 0);
  SDL_RWclose(stream.rw());
  // The SDL_RWops must outlive its close here, since the second close and the calls below still go
  // through it.
  SDL_RWclose(stream.rw());
  EXPECT_EQ(stream.closes(), 2);
  EXPECT_EQ(stream.position(), 2);
  EXPECT_EQ(SDL_RWread(stream.rw(), got, 1, 1), 0);
  EXPECT_EQ(SDL_RWseek(stream.rw(), 0, RW_SEEK_SET), -1);
  // The read and the seek count as uses; the second close does not, as it shows in closes() alone.
  EXPECT_EQ(stream.uses_after_close(), 2);
}

}  // namespace
}  // namespace cadenza::test_support
