#pragma once
// Fast operations on the music engine from the calling (GUI) thread while SDL's audio thread
// plays and smpeg's decoder thread decodes: random starts (with loops, a fade-in or a
// position), stops, pauses, resumes, volume changes, queries, releases and loads, a random
// 0 to 3 ms apart, over short and longer MP3 and WAV musics loaded from files and from
// memory. The choices come from a seeded generator, so a failing sequence can be replayed
// (the timing, and so the races, differ from run to run). Shared by the stress program in
// bench/ and the short run of the suite.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace cadenza::test_support {

// Which operations a run draws from; each set holds the ones before it.
enum class StressOps {
  basic,  // start (one play), stop, pause, resume, volume, release and reload, is-playing; files only
  loops,  // starts with loops -1, 0, 1 and 2; loads from memory, with free_source 0 and 1
  all,    // starts with a fade-in, and MP3 starts at a position
};
std::optional<StressOps> stress_ops_named(const std::string& name);
const char* stress_ops_name(StressOps ops);

// One music of the runs: its file and the same bytes for loads from memory.
struct StressTrack {
  std::string name;
  std::string path;
  Bytes bytes;
  bool mp3 = false;
  double seconds = 0;
};

// The musics of the runs (WAV and MP3, 0.3 s and 1.5 s, 44.1 kHz 16-bit stereo) in
// `folder`: written first when missing (the MP3s by lame), so that runs in several
// processes can share one folder. Throws std::runtime_error when a file cannot be made.
std::vector<StressTrack> stress_tracks(const std::string& folder);

// The generator of a run: the same (seed, run) gives the same sequence of choices.
uint64_t stress_run_seed(uint64_t seed, int run);

// The sound device as the player opens it (44100 Hz, 16-bit stereo, 1024 frames) on SDL's
// disk driver writing to /dev/null and sleeping `delay_ms` after each buffer; closed when
// the object goes (SDL's thread has ended by then).
class StressDevice {
 public:
  explicit StressDevice(int delay_ms);
  ~StressDevice();
  StressDevice(const StressDevice&) = delete;
  StressDevice& operator=(const StressDevice&) = delete;
  bool is_open() const { return open_; }

 private:
  bool open_ = false;
};

struct StressConfig {
  uint64_t run_seed = 1;
  int cycles = 300;
  StressOps ops = StressOps::all;
  bool only_wav = false;
};

// What went wrong in a run: the checks that failed, the first few with their cycle.
struct StressReport {
  int cycles_done = 0;
  int failed_checks = 0;
  std::vector<std::string> first_failures;
  bool ok() const { return failed_checks == 0; }
};

// A pool of loaded musics on an open device, and the cycles run over it. The end-of-music
// action is set to one of its own on creation; the pool is released when it goes.
class MusicStress {
 public:
  MusicStress(const std::vector<StressTrack>& tracks, const StressConfig& config);
  ~MusicStress();
  MusicStress(const MusicStress&) = delete;
  MusicStress& operator=(const MusicStress&) = delete;

  // Runs the configured number of cycles. Each checks what the calling thread alone
  // decides: a start succeeds (a position start fails for WAV), no music is playing after
  // a stop, a released music is no longer current, the volume reads back, a stream from
  // memory is closed once by its owner and never used after its close.
  StressReport run();
  // Stops, then plays a fresh load of the short WAV and (unless WAV only) the short MP3
  // to its end, waiting for the end-of-music action at most `seconds` for each; the
  // report says which did not end.
  StressReport plays_to_end(double seconds);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace cadenza::test_support
