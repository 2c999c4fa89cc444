// Counts how MP3 starts through the engine come out of SDL's disk driver, compared with
// smpeg's own whole decode of the same file (the MP3 tests' oracle: a fresh decoder, rewind,
// play, SMPEG_playAudio into zeroed buffers of the device's 4096 bytes):
//
//   mp3_start_check once MP3 SCENARIO [GAP_MS]       one run in this process; prints one line
//   mp3_start_check runs N JOBS MP3 SCENARIO [GAP_MS]  N runs, each its own process, JOBS at a time
//
// Scenarios:
//   start    a start at 0 played to its end
//   loop     a start with 2 loops: three plays, the restarts on SDL's thread
//   restart  a start, a Stop once the output holds a tenth of a second of it, then a start
//            of the same music GAP_MS (default 0) later, played to its end
//   again    a start, then, at the same point, a start of the same music without a Stop (the
//            start stops it itself)
//
// A run is "whole" when the last play is smpeg's decode byte for byte, "whole after a stale
// buffer" when before it, after a restart, smpeg put out a buffer of sound left from the
// stopped play; otherwise the line gives the decoded frames (1152 samples) the last play lacks. The runs mode adds
// crashes (a child ended by a signal) and hangs (a child alive after two minutes, then killed).
//
// In the runs mode a child's standard error goes to a file of its own: SDL's disk driver
// writes two lines of warning there for every start, which would bury the tally. What else
// a crashed, hung or failed child wrote there (a sanitizer's report, say) is passed on.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/mixer.h"
#include "engine/music.h"
#include "engine/sample_formats.h"
#include "runtime/routine.h"
#include "tests/support/smpeg_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cadenza::engine::P_MIXER_STATIC;
using cadenza::engine::P_MUSIC_STATIC;

constexpr int buffer_bytes = 4096;
constexpr double frame_bytes = 1152 * 4;  // one decoded frame of 44.1 kHz 16-bit stereo
constexpr int exit_whole = 0, exit_not_whole = 3, exit_missed = 4, exit_failed = 5, exit_stale = 6;

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

off_t file_size(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 ? s.st_size : 0;
}

// Where a run in process `pid` has SDL's disk driver write what it mixed.
std::string output_path(pid_t pid) { return "/tmp/mp3_start_check_" + std::to_string(pid) + ".raw"; }

// A child's standard error without the disk driver's warning, which every start writes.
std::string without_driver_warning(const Bytes& errors) {
  std::string kept, line;
  for (std::size_t i = 0; i < errors.size(); i = i + line.size() + 1) {
    const auto end = std::find(errors.begin() + static_cast<std::ptrdiff_t>(i), errors.end(), '\n');
    line.assign(errors.begin() + static_cast<std::ptrdiff_t>(i), end);
    if (line.rfind("WARNING: You are using the SDL disk writer audio driver!", 0) == 0 ||
        line.rfind(" Writing to file [", 0) == 0)
      continue;
    kept += line + "\n";
  }
  return kept;
}

// The bytes between the first and the last byte other than 0.
Bytes trimmed(const Bytes& b) {
  auto first = std::find_if(b.begin(), b.end(), [](uint8_t v) { return v != 0; });
  auto last = std::find_if(b.rbegin(), b.rend(), [](uint8_t v) { return v != 0; }).base();
  return first < last ? Bytes(first, last) : Bytes();
}

bool wait_for(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

int run_once(const std::string& mp3, const std::string& scenario, int gap_ms) {
  const Bytes decode = cadenza::test_support::smpeg_decode(mp3);
  const std::string out_path = output_path(getpid());
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out_path.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);

  P_MUSIC_STATIC music;
  if (P_MIXER_STATIC().open_audio_device(44100, AUDIO_S16LSB, 2, 1024) != 0) {
    std::printf("failed open: %s\n", music.error_text().c_str());
    return exit_failed;
  }
  static std::atomic<int> ends{0};
  auto action = cadenza::runtime::make_ref<cadenza::interop::NX_ROUTINE>();
  action->make(cadenza::runtime::make_procedure<>([] { ends.fetch_add(1); }));
  music.set_music_finished_action(action);
  auto handle = music.load_music_file(cadenza::interop::NX_UTILITIES::c_string_literal(mp3));
  const bool restarts = scenario == "restart" || scenario == "again";
  const int plays = scenario == "loop" ? 3 : 1;
  bool ok = !handle->is_null() && music.start_music(handle, scenario == "loop" ? 2 : 1) == 0;
  bool missed = false;
  int expected_ends = 1;
  if (ok && restarts) {
    // In mid-play: the output has grown by a tenth of a second since the start.
    const off_t from = file_size(out_path);
    ok = wait_for([&] { return ends.load() > 0 || file_size(out_path) >= from + 44100 * 4 / 10; });
    if (scenario == "restart") music.stop_music();
    if (gap_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    missed = ends.load() > 0;  // the first play ended on its own before the restart
    ok = ok && music.start_music(handle, 1) == 0;
    expected_ends = ends.load() + 1;
  }
  ok = ok && wait_for([&] { return ends.load() >= expected_ends; });
  P_MIXER_STATIC().close_audio_device();
  if (!handle->is_null()) music.release_music(handle);
  const Bytes output = read_file(out_path);
  unlink(out_path.c_str());
  if (!ok) {
    std::printf("failed: %s\n", music.error_text().c_str());
    return exit_failed;
  }
  if (missed) {
    std::printf("missed (the first play ended before the restart)\n");
    return exit_missed;
  }

  Bytes all;
  for (int i = 0; i < plays; ++i) all.insert(all.end(), decode.begin(), decode.end());
  const Bytes expected = trimmed(all), actual = trimmed(output);
  // After a restart the output holds part of the first play before the last one.
  const bool whole = restarts ? actual.size() >= expected.size() &&
                                    std::equal(expected.rbegin(), expected.rend(), actual.rbegin())
                              : actual == expected;
  if (whole && restarts) {
    // smpeg may first put out what was left of the frame the stop interrupted.
    const std::size_t at = actual.size() - expected.size();
    const std::size_t from = at > buffer_bytes ? at - buffer_bytes : 0;
    if (!std::all_of(actual.begin() + static_cast<std::ptrdiff_t>(from),
                     actual.begin() + static_cast<std::ptrdiff_t>(at), [](uint8_t v) { return v == 0; })) {
      std::printf("whole after a stale buffer\n");
      return exit_stale;
    }
  }
  if (whole) {
    std::printf("whole\n");
    return exit_whole;
  }
  // What the last play lacks: the part of the decode before the longest common tail.
  const auto tail = std::mismatch(expected.rbegin(), expected.rend(), actual.rbegin(), actual.rend());
  const std::size_t common = static_cast<std::size_t>(tail.first - expected.rbegin());
  const std::size_t single = trimmed(decode).size();
  const double lacking = static_cast<double>(std::min(single, expected.size() - common));
  std::printf("lost %.0f frames (%zu bytes against %zu)\n", lacking / frame_bytes + 0.5, actual.size(),
              expected.size());
  return exit_not_whole;
}

struct Tally {
  int runs = 0, whole = 0, stale = 0, not_whole = 0, crashes = 0, hangs = 0, missed = 0, failed = 0;
  long frames_lost = 0;
  std::map<int, int> lost_histogram;  // frames lost -> runs
  std::map<int, int> signals;
};

int run_many(int count, int jobs, const std::vector<std::string>& child_args) {
  struct Child {
    std::chrono::steady_clock::time_point began;
    std::string output, errors;
  };
  std::map<pid_t, Child> running;
  Tally tally;
  int launched = 0;
  const auto began = std::chrono::steady_clock::now();
  while (launched < count || !running.empty()) {
    while (launched < count && static_cast<int>(running.size()) < jobs) {
      const std::string name = "/tmp/mp3_start_check_child_" + std::to_string(getpid()) + "_" +
                               std::to_string(launched);
      const std::string output = name + ".txt", errors = name + ".err";
      const pid_t pid = fork();
      if (pid == 0) {
        if (!std::freopen(output.c_str(), "w", stdout) || !std::freopen(errors.c_str(), "w", stderr))
          _exit(exit_failed);
        std::vector<char*> argv;
        for (const std::string& a : child_args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(exit_failed);
      }
      running[pid] = {std::chrono::steady_clock::now(), output, errors};
      ++launched;
    }
    int status = 0;
    const pid_t done = waitpid(-1, &status, WNOHANG);
    if (done <= 0) {
      const auto now = std::chrono::steady_clock::now();
      for (auto& [pid, child] : running)
        if (now - child.began > std::chrono::minutes(2)) kill(pid, SIGKILL);  // counted as a hang below
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    const Child child = running[done];
    running.erase(done);
    ++tally.runs;
    const Bytes line = read_file(child.output);
    const std::string errors = without_driver_warning(read_file(child.errors));
    unlink(child.output.c_str());
    unlink(child.errors.c_str());
    if (WIFSIGNALED(status)) {
      unlink(output_path(done).c_str());  // a run that did not end by itself left its output
      if (WTERMSIG(status) == SIGKILL) {
        ++tally.hangs;
        std::fprintf(stderr, "run hung (killed)\n%s", errors.c_str());
      } else {
        ++tally.crashes;
        ++tally.signals[WTERMSIG(status)];
        std::fprintf(stderr, "run crashed: signal %d (%s)\n%s", WTERMSIG(status), strsignal(WTERMSIG(status)),
                     errors.c_str());
      }
      continue;
    }
    switch (WEXITSTATUS(status)) {
      case exit_whole: ++tally.whole; break;
      case exit_not_whole: {
        ++tally.not_whole;
        int frames = 0;
        const std::string text(line.begin(), line.end());
        std::sscanf(text.c_str(), "lost %d", &frames);
        tally.frames_lost += frames;
        ++tally.lost_histogram[frames];
        break;
      }
      case exit_stale: ++tally.stale; break;
      case exit_missed: ++tally.missed; break;
      default:
        ++tally.failed;
        std::fprintf(stderr, "run failed: %.*s%s", static_cast<int>(line.size()), line.data(), errors.c_str());
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf(
      "starts %d: whole %d, whole after a stale buffer %d, not whole %d, crashes %d, hangs %d, missed %d, "
      "failed %d (%.1f s)\n",
      tally.runs, tally.whole, tally.stale, tally.not_whole, tally.crashes, tally.hangs, tally.missed, tally.failed,
      seconds);
  std::printf("frames lost: %ld in all", tally.frames_lost);
  for (auto [frames, runs] : tally.lost_histogram) std::printf("; %d frames x%d", frames, runs);
  std::printf("\n");
  for (auto [signal, runs] : tally.signals) std::printf("signal %d (%s): %d\n", signal, strsignal(signal), runs);
  return tally.crashes + tally.hangs + tally.failed == 0 ? 0 : 1;
}

int usage() {
  std::fprintf(stderr,
               "usage: mp3_start_check once MP3 SCENARIO [GAP_MS]\n"
               "       mp3_start_check runs N JOBS MP3 SCENARIO [GAP_MS]\n"
               "scenarios: start, loop, restart, again\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "once")
    return run_once(args[1], args[2], args.size() == 4 ? std::atoi(args[3].c_str()) : 0);
  if ((args.size() == 5 || args.size() == 6) && args[0] == "runs") {
    std::vector<std::string> child = {argv[0], "once", args[3], args[4]};
    if (args.size() == 6) child.push_back(args[5]);
    return run_many(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()), child);
  }
  return usage();
}
