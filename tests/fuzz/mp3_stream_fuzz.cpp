// smpeg against damaged MP3s, each input decoded in a child process of its own: how many
// inputs of each class of damage crash it or hang it, given the raw bytes (--raw, the figure
// without the front door) or the frames that the scan finds, through the window (the default).
// The corpus is made by lame at rates from 8 to 48 kHz (MPEG-1, -2 and -2.5), mono and stereo.
//
//   mp3_stream_fuzz [--seed S] [--runs N] [--class NAME] [--raw] [--deadline MS] [--verbose]
//   mp3_stream_fuzz --input FILE [--raw]      (decodes the one input that FILE holds)
//
// Each run takes the next class in turn (or only --class) and a file of the corpus, damages
// it, and decodes it. A crash or a hang writes its input to /tmp/mp3_fuzz_<class>_<pid>_<run>.bin
// (the first few of each class). Exits 1 when any input crashed or hung.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/fuzz/fuzz_random.h"
#include "tests/fuzz/mp3_decode_child.h"
#include "tests/fuzz/mp3_mutations.h"
#include "tests/support/audio_files.h"
#include "tests/support/lame.h"
#include "tests/support/temp_file.h"

namespace {

using namespace cadenza::fuzz;
using cadenza::test_support::Bytes;

constexpr int kept_failures_per_class = 3;

struct Options {
  uint64_t seed = 1;
  uint64_t runs = 600;
  std::string only_class;
  bool raw = false;
  int deadline_ms = 5000;
  bool verbose = false;
  const char* input = nullptr;
};

struct ClassCount {
  uint64_t inputs = 0, decoded = 0, refused = 0, crashed = 0, hung = 0;
  std::map<int, uint64_t> crash_details;  // signal or exit status
};

std::vector<Bytes> corpus() {
  using namespace cadenza::test_support;
  struct Encoding {
    int rate, channels, kbps;
  };
  // MPEG-2.5 (8 to 12 kHz), MPEG-2 (16 to 24 kHz), MPEG-1 (32 to 48 kHz).
  const Encoding encodings[] = {{8000, 1, 16},   {11025, 2, 32}, {12000, 1, 24},  {16000, 2, 32},  {22050, 1, 64},
                                {24000, 2, 128}, {32000, 1, 48}, {44100, 2, 128}, {44100, 1, 320}, {48000, 2, 192}};
  std::vector<Bytes> files;
  for (const Encoding& e : encodings) {
    const std::string wave = temp_path("corpus.wav"), mp3 = temp_path("corpus.mp3");
    write_file(wave, tone_wave(1, e.channels, e.rate, 16, 330.0 + e.rate % 97));
    if (!encode_mp3(wave, mp3, e.kbps)) {
      std::fprintf(stderr, "lame failed at %d Hz\n", e.rate);
      std::exit(2);
    }
    files.push_back(read_file(mp3));
  }
  return files;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--raw") {
      o.raw = true;
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "--seed") {
      o.seed = std::strtoull(value, nullptr, 10), ++i;
    } else if (arg == "--runs") {
      o.runs = std::strtoull(value, nullptr, 10), ++i;
    } else if (arg == "--class") {
      o.only_class = value, ++i;
    } else if (arg == "--deadline") {
      o.deadline_ms = std::atoi(value), ++i;
    } else if (arg == "--input") {
      o.input = value, ++i;
    } else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      std::exit(2);
    }
  }
  return o;
}

const char* outcome_name(DecodeOutcome o) {
  switch (o) {
    case DecodeOutcome::decoded: return "decoded";
    case DecodeOutcome::refused: return "refused";
    case DecodeOutcome::crashed: return "crashed";
    default: return "hung";
  }
}

int run_one(const Options& o) {
  const Bytes input = cadenza::test_support::read_file(o.input);
  const DecodeResult r = decode_in_child(input, o.raw, o.deadline_ms, false);
  std::printf("%s (%zu bytes, %s): %s %d\n", o.input, input.size(), o.raw ? "raw" : "front door",
              outcome_name(r.outcome), r.detail);
  return r.outcome == DecodeOutcome::crashed || r.outcome == DecodeOutcome::hung ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  if (o.input) return run_one(o);
  std::vector<std::string> classes = mp3_mutation_classes();
  if (!o.only_class.empty()) {
    if (std::find(classes.begin(), classes.end(), o.only_class) == classes.end()) {
      std::fprintf(stderr, "unknown class %s\n", o.only_class.c_str());
      return 2;
    }
    classes = {o.only_class};
  }
  const std::vector<Bytes> files = corpus();
  Random random(o.seed);
  std::map<std::string, ClassCount> counts;
  for (uint64_t run = 0; run < o.runs; ++run) {
    const std::string& damage = classes[run % classes.size()];
    const Bytes input = mutate_mp3(damage, files[random.below(files.size())], files, random);
    const DecodeResult r = decode_in_child(input, o.raw, o.deadline_ms, !o.verbose);
    ClassCount& c = counts[damage];
    ++c.inputs;
    switch (r.outcome) {
      case DecodeOutcome::decoded: ++c.decoded; break;
      case DecodeOutcome::refused: ++c.refused; break;
      case DecodeOutcome::crashed: ++c.crashed, ++c.crash_details[r.detail]; break;
      case DecodeOutcome::hung: ++c.hung; break;
    }
    if ((r.outcome == DecodeOutcome::crashed || r.outcome == DecodeOutcome::hung) &&
        c.crashed + c.hung <= kept_failures_per_class) {
      const std::string path = "/tmp/mp3_fuzz_" + damage + "_" + std::to_string(getpid()) + "_" + std::to_string(run) +
                               ".bin";
      cadenza::test_support::write_file(path, input);
      std::printf("run %llu (%s): %s %d, input written to %s\n", (unsigned long long)run, damage.c_str(),
                  outcome_name(r.outcome), r.detail, path.c_str());
    }
  }

  std::printf("seed %llu, %s:\n", (unsigned long long)o.seed, o.raw ? "raw bytes to smpeg" : "through the front door");
  uint64_t passed = 0, failed = 0;
  for (const std::string& damage : classes) {
    const ClassCount& c = counts[damage];
    std::printf("  %-10s %6llu inputs: %6llu decoded, %6llu refused, %5llu crashes, %5llu hangs", damage.c_str(),
                (unsigned long long)c.inputs, (unsigned long long)c.decoded, (unsigned long long)c.refused,
                (unsigned long long)c.crashed, (unsigned long long)c.hung);
    for (const auto& [detail, n] : c.crash_details) std::printf("  [%d: %llu]", detail, (unsigned long long)n);
    std::printf("\n");
    failed += c.crashed + c.hung;
    passed += c.inputs - c.crashed - c.hung;
  }
  std::printf("%llu passed, %llu failed\n", (unsigned long long)passed, (unsigned long long)failed);
  return failed == 0 ? 0 : 1;
}
