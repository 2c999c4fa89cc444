// Counts how runs of fast random music operations end (tests/support/music_stress.h): each
// run is its own process on SDL's disk driver, JOBS at a time, and ends clean, with a failed
// check, crashed (a signal) or hung (alive after the time bound: a gdb backtrace of its
// threads is taken when gdb is on the PATH, then SIGABRT, then SIGKILL).
//
//   music_stress_check [--runs N] [--cycles C] [--jobs J] [--seed S] [--ops basic|loops|all]
//                      [--only-wav] [--delay MS] [--timeout SECONDS]
//   music_stress_check --run I [same options]     run I of seed S alone, in this process
//
// Run I draws its operations, and its disk driver delay of 0 to 5 ms (unless --delay sets
// one for all runs; 23 plays about in real time), from (S, I); the
// summary gives the command that replays each failed run (the choices repeat, the timing
// of the threads does not). The exit status is 0 when every run ended clean.

#include <execinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/music_stress.h"
#include "tests/support/temp_file.h"

namespace {

using cadenza::test_support::StressOps;

// Exit statuses of a run.
constexpr int exit_clean = 0, exit_checks_failed = 3, exit_no_end = 4, exit_setup_failed = 5;
// How long a run waits for each music of its last check to end (a short music ends in well
// under a second); the default time bound of a run leaves room for these waits.
constexpr double end_seconds = 10.0;

struct Options {
  int runs = 20;
  int cycles = 3000;
  int jobs = 8;
  uint64_t seed = 1;
  StressOps ops = StressOps::all;
  bool only_wav = false;
  double timeout = 0;  // 0: 30 s and 10 ms per cycle
  int delay_ms = -1;   // the disk driver's delay after each buffer; -1: 0 to 5 ms, drawn per run
  std::optional<int> run;
  std::string media;  // the musics' folder, made by the parent for its runs
};

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--only-wav") {
      o.only_wav = true;
    } else if (!has_value) {
      return std::nullopt;
    } else if (a == "--runs") {
      o.runs = std::atoi(argv[++i]);
    } else if (a == "--cycles") {
      o.cycles = std::atoi(argv[++i]);
    } else if (a == "--jobs") {
      o.jobs = std::atoi(argv[++i]);
    } else if (a == "--seed") {
      o.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--timeout") {
      o.timeout = std::atof(argv[++i]);
    } else if (a == "--delay") {
      o.delay_ms = std::atoi(argv[++i]);
    } else if (a == "--run") {
      o.run = std::atoi(argv[++i]);
    } else if (a == "--media") {
      o.media = argv[++i];
    } else if (a == "--ops") {
      auto ops = cadenza::test_support::stress_ops_named(argv[++i]);
      if (!ops) return std::nullopt;
      o.ops = *ops;
    } else {
      return std::nullopt;
    }
  }
  if (o.runs < 1 || o.cycles < 1 || o.jobs < 1) return std::nullopt;
  if (o.timeout <= 0) o.timeout = 30.0 + 0.01 * o.cycles;
  return o;
}

// The options that make run `run` again (without the parent's media folder).
std::vector<std::string> run_arguments(const Options& o, int run) {
  std::vector<std::string> args = {"--run",    std::to_string(run),      "--seed", std::to_string(o.seed),
                                   "--cycles", std::to_string(o.cycles), "--ops",  stress_ops_name(o.ops)};
  if (o.only_wav) args.push_back("--only-wav");
  if (o.delay_ms >= 0) args.insert(args.end(), {"--delay", std::to_string(o.delay_ms)});
  return args;
}

// A crash prints the crashing thread's stack on standard error, then ends by its signal.
void on_crash(int signal) {
  void* frames[64];
  const int count = backtrace(frames, 64);
  const char* head = "\ncrash: backtrace of the signalled thread\n";
  if (write(STDERR_FILENO, head, std::strlen(head)) < 0) _exit(128 + signal);
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
  raise(signal);  // SA_RESETHAND has put back the default action
}

void catch_crashes() {
  void* warm[1];
  backtrace(warm, 1);  // loads the unwinder now, not in the handler
  struct sigaction action {};
  action.sa_handler = on_crash;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(signal, &action, nullptr);
}

int run_alone(const Options& o) {
  using namespace cadenza::test_support;
  catch_crashes();  // before SDL opens, so that its parachute leaves these handlers in place
  const uint64_t run_seed = stress_run_seed(o.seed, *o.run);
  const int delay_ms = o.delay_ms >= 0 ? o.delay_ms : static_cast<int>(run_seed % 6);
  std::printf("seed %llu run %d: %d cycles of %s%s, disk driver delay %d ms\n", static_cast<unsigned long long>(o.seed),
              *o.run, o.cycles, stress_ops_name(o.ops), o.only_wav ? " (WAV only)" : "", delay_ms);
  std::fflush(stdout);
  std::vector<StressTrack> tracks;
  try {
    tracks = stress_tracks(o.media.empty() ? temp_path("media") : o.media);
  } catch (const std::exception& e) {
    std::printf("setup failed: %s\n", e.what());
    return exit_setup_failed;
  }
  StressDevice device(delay_ms);
  if (!device.is_open()) {
    std::printf("setup failed: the device did not open\n");
    return exit_setup_failed;
  }
  StressReport report, end;
  {
    MusicStress stress(tracks, {run_seed, o.cycles, o.ops, o.only_wav});
    report = stress.run();
    end = stress.plays_to_end(end_seconds);
  }
  for (const std::string& line : report.first_failures) std::printf("%s\n", line.c_str());
  for (const std::string& line : end.first_failures) std::printf("afterwards: %s\n", line.c_str());
  std::printf("%d checks failed in %d cycles; %s\n", report.failed_checks, report.cycles_done,
              end.ok() ? "afterwards the musics play to their end" : "afterwards a music did not play to its end");
  if (!end.ok()) return exit_no_end;
  return report.ok() ? exit_clean : exit_checks_failed;
}

bool gdb_found() { return std::system("command -v gdb > /dev/null 2>&1") == 0; }

enum class Outcome { clean, checks_failed, no_end, setup_failed, crashed, hung };

const char* outcome_name(Outcome o) {
  switch (o) {
    case Outcome::clean: return "clean";
    case Outcome::checks_failed: return "checks failed";
    case Outcome::no_end: return "no end afterwards";
    case Outcome::setup_failed: return "setup failed";
    case Outcome::crashed: return "crashed";
    case Outcome::hung: return "hung";
  }
  return "?";
}

struct Child {
  int run = 0;
  std::chrono::steady_clock::time_point began;
  std::optional<std::chrono::steady_clock::time_point> aborted;  // the hang's SIGABRT
  std::string log;
};

struct Finished {
  int run;
  Outcome outcome;
  int signal;
  std::string log;
  std::string backtrace;
};

// What a failed run's log says: the top frames of a crash's backtrace (below the handler
// and the signal frame), else its last lines; smpeg's notes on skipped audio left out.
std::string log_summary(const std::string& path, std::size_t count) {
  const auto bytes = cadenza::test_support::read_file(path);
  std::vector<std::string> lines(1);
  for (uint8_t b : bytes) {
    if (b == '\n')
      lines.emplace_back();
    else
      lines.back() += static_cast<char>(b);
  }
  std::vector<std::string> kept;
  for (const std::string& line : lines)
    if (!line.empty() && line.rfind("Audio: Skipping", 0) != 0) kept.push_back(line);
  std::size_t from = kept.size() > count ? kept.size() - count : 0, to = kept.size();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].rfind("crash:", 0) == 0) {
      from = std::min(i + 3, kept.size());
      to = std::min(from + count, kept.size());
      break;
    }
  }
  std::string text;
  for (std::size_t i = from; i < to; ++i) text += "      " + kept[i] + "\n";
  return text;
}

Outcome outcome_of(int status, bool timed_out) {
  if (timed_out) return Outcome::hung;
  if (WIFSIGNALED(status)) return Outcome::crashed;
  switch (WEXITSTATUS(status)) {
    case exit_clean: return Outcome::clean;
    case exit_checks_failed: return Outcome::checks_failed;
    case exit_no_end: return Outcome::no_end;
    default: return Outcome::setup_failed;
  }
}

int run_many(const Options& o, const char* self) {
  using namespace std::chrono;
  Options child_options = o;
  child_options.media = cadenza::test_support::temp_path("media");
  try {
    cadenza::test_support::stress_tracks(child_options.media);  // once, before the runs share it
  } catch (const std::exception& e) {
    std::fprintf(stderr, "music_stress_check: %s\n", e.what());
    return 2;
  }
  const std::string logs = "/tmp/music_stress_check_" + std::to_string(getpid());
  mkdir(logs.c_str(), 0700);
  const bool gdb = gdb_found();
  std::printf("%d runs of %d cycles of %s%s, %d at a time, seed %llu; a run hangs after %.0f s%s\n", o.runs, o.cycles,
              stress_ops_name(o.ops), o.only_wav ? " (WAV only)" : "", o.jobs, static_cast<unsigned long long>(o.seed),
              o.timeout, gdb ? " (gdb backtraces)" : "");
  std::fflush(stdout);

  std::map<pid_t, Child> running;
  std::vector<Finished> finished;
  int launched = 0;
  const auto began = steady_clock::now();
  while (launched < o.runs || !running.empty()) {
    while (launched < o.runs && static_cast<int>(running.size()) < o.jobs) {
      const std::string log = logs + "/run_" + std::to_string(launched) + ".log";
      std::vector<std::string> args = {self};
      for (const std::string& a : run_arguments(o, launched)) args.push_back(a);
      args.insert(args.end(), {"--media", child_options.media});
      std::fflush(stdout);
      const pid_t pid = fork();
      if (pid == 0) {
        if (!std::freopen(log.c_str(), "w", stdout) || dup2(fileno(stdout), STDERR_FILENO) < 0)
          _exit(exit_setup_failed);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(exit_setup_failed);
      }
      running[pid] = {launched, steady_clock::now(), std::nullopt, log};
      ++launched;
    }
    int status = 0;
    const pid_t done = waitpid(-1, &status, WNOHANG);
    if (done <= 0) {
      const auto now = steady_clock::now();
      for (auto& [pid, child] : running) {
        if (!child.aborted && duration<double>(now - child.began).count() > o.timeout) {
          if (gdb) {
            const std::string trace = logs + "/run_" + std::to_string(child.run) + ".hang.txt";
            const std::string command = "gdb -p " + std::to_string(pid) + " -batch -ex 'thread apply all bt' > '" +
                                        trace + "' 2>&1 < /dev/null";
            if (std::system(command.c_str()) != 0) std::fprintf(stderr, "gdb failed on run %d\n", child.run);
          }
          kill(pid, SIGABRT);  // a core, where the limits allow one
          child.aborted = now;
        } else if (child.aborted && now - *child.aborted > seconds(10)) {
          kill(pid, SIGKILL);
        }
      }
      std::this_thread::sleep_for(milliseconds(10));
      continue;
    }
    const Child child = running[done];
    running.erase(done);
    const Outcome outcome = outcome_of(status, child.aborted.has_value());
    if (outcome == Outcome::clean) {
      unlink(child.log.c_str());
      continue;
    }
    const std::string trace = logs + "/run_" + std::to_string(child.run) + ".hang.txt";
    finished.push_back({child.run, outcome, WIFSIGNALED(status) ? WTERMSIG(status) : 0, child.log,
                        outcome == Outcome::hung && gdb ? trace : ""});
    std::printf("run %d: %s\n", child.run, outcome_name(outcome));
    std::fflush(stdout);
  }
  const double seconds_taken = duration<double>(steady_clock::now() - began).count();

  std::map<Outcome, int> counts;
  std::map<int, int> signals;
  for (const Finished& f : finished) {
    ++counts[f.outcome];
    if (f.outcome == Outcome::crashed) ++signals[f.signal];
  }
  counts[Outcome::clean] = o.runs - static_cast<int>(finished.size());
  std::printf("\n%-20s %6s\n", "outcome", "runs");
  for (Outcome outcome : {Outcome::clean, Outcome::checks_failed, Outcome::no_end, Outcome::crashed, Outcome::hung,
                          Outcome::setup_failed})
    std::printf("%-20s %6d\n", outcome_name(outcome), counts[outcome]);
  for (auto [signal, runs] : signals) std::printf("  %-18s %6d\n", sigabbrev_np(signal), runs);
  std::printf("%-20s %6d  (%.1f s)\n", "all", o.runs, seconds_taken);

  if (!finished.empty()) std::printf("\nfailed runs (the command replays one alone):\n");
  for (const Finished& f : finished) {
    std::string command = self;
    for (const std::string& a : run_arguments(o, f.run)) command += " " + a;
    std::printf("  run %d: %s%s%s, run seed %llu\n    %s\n    log %s\n", f.run, outcome_name(f.outcome),
                f.outcome == Outcome::crashed ? " by SIG" : "",
                f.outcome == Outcome::crashed ? sigabbrev_np(f.signal) : "",
                static_cast<unsigned long long>(cadenza::test_support::stress_run_seed(o.seed, f.run)), command.c_str(),
                f.log.c_str());
    if (!f.backtrace.empty()) std::printf("    backtrace %s\n", f.backtrace.c_str());
    std::printf("%s", log_summary(f.log, 6).c_str());
  }
  std::error_code ignored;
  if (finished.empty()) std::filesystem::remove_all(logs, ignored);
  return finished.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: music_stress_check [--runs N] [--cycles C] [--jobs J] [--seed S] [--ops basic|loops|all]\n"
                 "                          [--only-wav] [--delay MS] [--timeout SECONDS] [--run I]\n");
    return 2;
  }
  return options->run ? run_alone(*options) : run_many(*options, argv[0]);
}
