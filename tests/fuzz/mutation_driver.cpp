// A deterministic mutation loop around LLVMFuzzerTestOneInput, for builds without
// libFuzzer (g++ with AddressSanitizer and UBSan). Each input is a WAVE or AIFF file from a
// small corpus built in code, changed by a few structure-aware mutations: header fields and
// chunk lengths set to boundary values, chunk identifiers swapped, bytes flipped, ranges cut,
// repeated or spliced from another file, and the file truncated.
//
//   wave_stream_fuzz --seed N --runs N [--dump K]   (--dump writes input K to a file and stops)
//   wave_stream_fuzz --input FILE                     (runs the one input that FILE holds)

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_random.h"
#include "tests/fuzz/wave_stream_fuzz.h"
#include "tests/support/audio_files.h"
#include "tests/support/signals.h"
#include "tests/support/temp_file.h"

namespace {

using namespace cadenza::test_support;

using cadenza::fuzz::Random;

std::vector<std::string> corpus() {
  std::vector<std::string> files;
  for (uint16_t bits : {8, 16}) {
    for (uint16_t channels : {1, 2}) {
      for (uint32_t rate : {8000u, 22050u, 44100u}) {
        files.push_back(wave_file(channels, rate, bits, pattern(300 + rate % 97)));
        files.push_back(aiff_file(channels, rate, bits, pattern(200 + rate % 89)));
      }
    }
  }
  const std::string fmt = riff_chunk("fmt ", format_body(1, 2, 44100, 16));
  files.push_back(riff_wave(riff_chunk("LIST", "INFOISFT" + le32(3) + "abc") + riff_chunk("fact", le32(9)) + fmt +
                            riff_chunk("JUNK", pattern(9)) + riff_chunk("data", pattern(257))));
  files.push_back(form(aiff_chunk("SSND", ssnd_body(pattern(120), 4)) + aiff_chunk("NAME", "x") +
                       aiff_chunk("COMM", comm_body(1, 60, 16, extended_rate(11025)))));
  files.push_back(wave_file(1, 346, 8, pattern(64)));
  // Rates at the powers of two of the device rates, and near 2^30 and 2^31, where SDL's
  // rate doubling ends exactly or leaves 32 bits.
  files.push_back(wave_file(2, 65536, 16, pattern(700)));
  files.push_back(wave_file(1, 0x40000000u, 16, pattern(90)));
  files.push_back(wave_file(2, 0x7FFFFFFFu, 8, pattern(90)));
  files.push_back(wave_file(6, 48000, 16, pattern(480)));
  // Files long enough for several fills and a short last one.
  files.push_back(wave_file(2, 44100, 16, pattern(9001)));
  files.push_back(aiff_file(1, 11025, 8, pattern(3001)));
  return files;
}

// Offsets of chunk headers: where a known identifier stands.
std::vector<std::size_t> chunk_offsets(const std::string& bytes) {
  static const char* ids[] = {"RIFF", "WAVE", "fmt ", "data", "LIST", "fact", "FORM", "AIFF", "COMM", "SSND"};
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
    for (const char* id : ids) {
      if (std::memcmp(bytes.data() + i, id, 4) == 0) found.push_back(i);
    }
  }
  return found;
}

uint32_t boundary_value(Random& r, std::size_t size) {
  static const uint32_t values[] = {
      0,           1,           2,           3,      4,       7,          8,          15,         16,
      17,          18,          24,          255,    256,     345,        346,        4096,       22050,
      44100,       0x7FFF,      0x8000,      0xFFFF, 0x10000, 0x4000000,  800000000u, 0x7FFFFFFF, 0x80000000u,
      0x80000001u, 0xFFFFFFF0u, 0xFFFFFFFFu, 8192,   32768,   0x3FFFFFFF, 0x40000000, 2147483599, 2147483600};
  switch (r.below(4)) {
    case 0: return uint32_t(size + r.below(9)) - 4;  // about the file's length
    case 1: return uint32_t(r.next());
    default: return values[r.below(std::size(values))];
  }
}

void put(std::string& bytes, std::size_t at, const std::string& field) {
  for (std::size_t i = 0; i < field.size() && at + i < bytes.size(); ++i) bytes[at + i] = field[i];
}

void mutate(std::string& bytes, const std::vector<std::string>& files, Random& r) {
  static const char* ids[] = {"RIFF", "WAVE", "fmt ", "data", "LIST", "fact",    "JUNK",
                              "FORM", "AIFF", "AIFC", "COMM", "SSND", "\0\0\0\0"};
  if (bytes.empty()) {
    bytes = files[r.below(files.size())];
    return;
  }
  const auto chunks = chunk_offsets(bytes);
  const std::size_t at = r.below(bytes.size());
  switch (r.below(11)) {
    case 0: bytes[at] = char(bytes[at] ^ (1 << r.below(8))); break;
    case 1: bytes[at] = char(r.next()); break;
    case 2: {  // a field near a chunk header: its length, or a field of its body
      const std::size_t base = chunks.empty() ? at : chunks[r.below(chunks.size())];
      const std::size_t field = base + 4 + 2 * r.below(12);
      const uint32_t v = boundary_value(r, bytes.size());
      if (r.one_in(3)) {
        put(bytes, field, r.one_in(2) ? le16(uint16_t(v)) : be16(uint16_t(v)));
      } else {
        put(bytes, field, r.one_in(2) ? le32(v) : be32(v));
      }
      break;
    }
    case 3: put(bytes, at, le32(boundary_value(r, bytes.size()))); break;
    case 4: {  // another identifier
      const std::size_t base = chunks.empty() ? at : chunks[r.below(chunks.size())];
      put(bytes, base, std::string(ids[r.below(std::size(ids))], 4));
      break;
    }
    case 5: bytes.resize(r.below(bytes.size() + 1)); break;  // truncated
    case 6: bytes.erase(at, r.below(64)); break;
    case 7: bytes.insert(at, bytes.substr(r.below(bytes.size()), r.below(48))); break;
    case 8: {  // spliced: the head of this file, the tail of another
      const std::string& other = files[r.below(files.size())];
      bytes = bytes.substr(0, at) + other.substr(r.below(other.size()));
      break;
    }
    case 9: {  // an AIFF rate of odd bytes
      const std::size_t base = chunks.empty() ? at : chunks[r.below(chunks.size())];
      put(bytes, base + 16, std::string(1, char(0x3E + r.below(5))) + char(r.next()));
      break;
    }
    default: bytes.insert(at, std::string(ids[r.below(std::size(ids))], 4) + le32(uint32_t(r.below(40)))); break;
  }
}

int run_one(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "cannot open %s\n", path);
    return 1;
  }
  std::string input;
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) input.append(block, n);
  std::fclose(f);
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  std::printf("%s: %zu bytes, no fault\n", path, input.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1;
  uint64_t runs = 10000;
  long long dump = -1;
  const char* single = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--seed")) seed = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--runs")) runs = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--dump")) dump = std::strtoll(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--input")) single = argv[i + 1];
  }
  if (single) return run_one(single);
  const std::vector<std::string> files = corpus();
  Random random(seed);
  const auto began = std::chrono::steady_clock::now();
  for (uint64_t run = 0; run < runs; ++run) {
    std::string input = files[random.below(files.size())];
    const std::size_t mutations = 1 + random.below(random.one_in(4) ? 12 : 4);
    for (std::size_t m = 0; m < mutations; ++m) mutate(input, files, random);
    if (dump >= 0 && run == uint64_t(dump)) {
      FILE* f = std::fopen("/tmp/wave_fuzz_input.bin", "wb");
      if (!f) return 1;
      std::fwrite(input.data(), 1, input.size(), f);
      std::fclose(f);
      std::printf("input %lld written to /tmp/wave_fuzz_input.bin\n", dump);
      return 0;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  const auto& stats = cadenza::fuzz::wave_fuzz_stats();
  std::printf(
      "seed %llu: %llu inputs in %.1f s, %llu opened, %llu fills (at most %llu for one input), "
      "slowest input %.4f s\n",
      (unsigned long long)seed, (unsigned long long)runs, seconds, (unsigned long long)stats.opened,
      (unsigned long long)stats.fills, (unsigned long long)stats.most_fills, stats.slowest_seconds);
  for (const auto& [text, count] : stats.refusals)
    std::printf("  %8llu  %s\n", (unsigned long long)count, text.c_str());
  for (const auto& [rate, count] : stats.by_device_rate) {
    std::printf("  device %6d Hz: %8llu inputs, %8llu opened\n", rate, (unsigned long long)count.inputs,
                (unsigned long long)count.opened);
  }
  return 0;
}
