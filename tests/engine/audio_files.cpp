/*
 * Assembles test music as byte vectors in memory and moves such vectors to and from disk. The file
 * builders append each header field through small little-endian or big-endian helpers and then
 * copy the caller's sample bytes in unchanged, so AIFF callers pass big-endian data, for instance
 * from swap_16. The signal generators depend on nothing but their arguments. Path names come from
 * a process-wide counter and go into a shared list whose destructor deletes them.
 */
#include "audio_files.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

namespace cadenza::test_support {

namespace {

void put_le(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_be(Bytes& b, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_tag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

// The 80-bit big-endian extended real of a positive integer rate.
void put_extended(Bytes& b, uint32_t rate) {
  // Finds the highest set bit, which a rate of 0 would not have. For 44100 that is bit 15, so the
  // biased exponent is 16383 + 15 = 16398 and the mantissa is 44100 shifted left by 48, which puts
  // the leading 1 in bit 63, where this format stores it explicitly.
  int exponent = 31;
  while (!(rate & (1u << exponent))) --exponent;
  put_be(b, 16383 + exponent, 2);
  const uint64_t mantissa = static_cast<uint64_t>(rate) << (63 - exponent);
  put_be(b, static_cast<uint32_t>(mantissa >> 32), 4);
  put_be(b, static_cast<uint32_t>(mantissa), 4);
}

// The names temp_path gave: whatever the tests made under them, files or folders, goes
// when the process ends.
class MadePaths {
 public:
  ~MadePaths() {
    for (const std::string& path : paths_) {
      // The error_code overload keeps a failed removal from throwing out of the destructor; a path
      // where nothing was made is no error.
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }
  void add(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.push_back(path);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

MadePaths& made_paths() {
  static MadePaths paths;
  return paths;
}

}  // namespace

std::string temp_path(const std::string& name) {
  static std::atomic<int> counter{0};
  std::string path = "/tmp/cadenza_music_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + name;
  made_paths().add(path);
  return path;
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes read_file(const std::string& path) {
  // A file that cannot be opened reads as empty.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes wave_file(int channels, int rate, int bits, const Bytes& samples) {
  Bytes b;
  put_tag(b, "RIFF");
  // 36 is the 4 bytes of "WAVE", the 24 of the "fmt " chunk with its header and the 8 of the
  // "data" header.
  put_le(b, 36 + static_cast<uint32_t>(samples.size()), 4);
  put_tag(b, "WAVE");
  put_tag(b, "fmt ");
  put_le(b, 16, 4);
  put_le(b, 1, 2);
  put_le(b, channels, 2);
  put_le(b, rate, 4);
  put_le(b, rate * channels * bits / 8, 4);
  put_le(b, channels * bits / 8, 2);
  put_le(b, bits, 2);
  put_tag(b, "data");
  put_le(b, static_cast<uint32_t>(samples.size()), 4);
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

Bytes aiff_file(int channels, int rate, int bits, const Bytes& samples) {
  const uint32_t frames = static_cast<uint32_t>(samples.size() / (channels * bits / 8));
  Bytes b;
  put_tag(b, "FORM");
  // Counts the form type (4), COMM with its header (8 + 18), SSND's header, offset and block size
  // (8 + 8), then the samples.
  put_be(b, 4 + 26 + 16 + static_cast<uint32_t>(samples.size()), 4);
  put_tag(b, "AIFF");
  put_tag(b, "COMM");
  put_be(b, 18, 4);
  put_be(b, channels, 2);
  put_be(b, frames, 4);
  put_be(b, bits, 2);
  put_extended(b, static_cast<uint32_t>(rate));
  put_tag(b, "SSND");
  put_be(b, 8 + static_cast<uint32_t>(samples.size()), 4);
  put_be(b, 0, 4);
  put_be(b, 0, 4);
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

Bytes never_silent_s16(int frames, int channels) {
  Bytes b;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // The remainder runs from 0 to 19999, so v stays within 1 to 20000 and negating it on odd
      // channels still avoids 0: frame 0 in stereo gives 1 and -3002.
      const int v = 1 + (i * 7 + c * 3001) % 20000;
      put_le(b, static_cast<uint16_t>(c % 2 ? -v : v), 2);
    }
  }
  return b;
}

Bytes never_silent_8(int frames, int channels, uint8_t silence) {
  Bytes b;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // The offset from silence is 1 to 100, so even wrapping past 255 cannot bring the value back
      // to silence.
      uint8_t v = static_cast<uint8_t>(silence + 1 + (i + c * 50) % 100);
      b.push_back(v);
    }
  }
  return b;
}

Bytes sine_s16(int frames, int channels, int rate, double hz, int amplitude) {
  Bytes b;
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    for (int c = 0; c < channels; ++c) put_le(b, static_cast<uint16_t>(v), 2);
  }
  return b;
}

Bytes swap_16(const Bytes& samples) {
  Bytes b(samples);
  // An odd last byte has no partner and stays in place.
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
  return b;
}

}  // namespace cadenza::test_support
