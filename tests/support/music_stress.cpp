/*
 * Drives the music engine with random operations on a pool of loaded musics while SDL's audio
 * thread runs, and checks the answers against a small model of volume, pause state and stream
 * closes. Tracks are made once on disk and read into memory; State fills the pool from them, run
 * performs one operation per cycle, and plays_to_end separately waits for short tracks to finish.
 * The random choices come from one generator seeded per run, but some operations depend on which
 * music is current, so thread timing can still change what a seed leads to.
 */
#include "tests/support/music_stress.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "engine/audio_lock.h"
#include "engine/mixer.h"
#include "engine/music.h"
#include "engine/sample_formats.h"
#include "interop/nx_pointer.h"
#include "interop/nx_utilities.h"
#include "runtime/routine.h"
#include "tests/support/audio_files.h"
#include "tests/support/lame.h"
#include "tests/support/memory_stream.h"
#include "tests/support/signals.h"
#include "tests/support/temp_file.h"

namespace cadenza::test_support {

using bindings::PC_CAD_MUSICTYPE;
using engine::MusicPtr;
using engine::P_MUSIC_STATIC;
using runtime::Ref;

namespace {

constexpr int pool_size = 6;
constexpr std::size_t failures_kept = 10;

// Each step can be undone (the multipliers are odd), so different inputs give different outputs,
// and neighbouring inputs land far apart.
uint64_t splitmix64(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

bool exists(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0;
}

// Written under a temporary name and renamed, so that a reader never sees half a file.
void write_once(const std::string& path, const Bytes& bytes) {
  if (exists(path)) return;
  const std::string partial = path + ".partial";
  write_file(partial, bytes);
  if (std::rename(partial.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot rename " + partial);
}

// Works as write_once does, except that lame writes the partial file. A failed run leaves nothing
// under the final name, so the next call encodes again.
void encode_once(const std::string& wave, const std::string& mp3) {
  if (exists(mp3)) return;
  const std::string partial = mp3 + ".partial";
  if (!encode_mp3(wave, partial, 128)) throw std::runtime_error("lame failed on " + wave);
  if (std::rename(partial.c_str(), mp3.c_str()) != 0) throw std::runtime_error("cannot rename " + partial);
}

// Where a music of the pool was loaded from, and who closes its stream.
enum class Source {
  file,           // load_music_file
  const_memory,   // SDL_RWFromConstMem with free_source 1: the engine closes it
  watched_kept,   // a watched memory stream with free_source 0: the caller keeps it
  watched_given,  // a watched memory stream with free_source 1: the engine closes it once
};

enum class Op { start, start_faded, start_at, stop, pause, resume, volume, release_current, release_other, is_playing };

// The weight is relative to the sum over the operations that the configured set holds, which
// next_op adds up afresh.
struct OpChance {
  Op op;
  int weight;
  StressOps from;  // the first set that holds it
};

// Starts come most often, so that most operations meet a music that plays.
constexpr OpChance op_chances[] = {
    {Op::start, 6, StressOps::basic},         {Op::stop, 2, StressOps::basic},
    {Op::pause, 2, StressOps::basic},         {Op::resume, 2, StressOps::basic},
    {Op::volume, 2, StressOps::basic},        {Op::release_current, 1, StressOps::basic},
    {Op::release_other, 1, StressOps::basic}, {Op::is_playing, 2, StressOps::basic},
    {Op::start_faded, 3, StressOps::all},     {Op::start_at, 3, StressOps::all},
};

constexpr int loop_choices[] = {-1, 0, 1, 2};

// Counts the calls of the end-of-music action (on SDL's thread) and lets a caller wait for one.
struct EndCount {
  std::mutex mutex;
  std::condition_variable changed;
  int ends = 0;

  void add() {
    {
      std::lock_guard<std::mutex> hold(mutex);
      ++ends;
    }
    // Notified after the mutex is released, so that the woken thread can take it at once.
    changed.notify_all();
  }
  int count() {
    std::lock_guard<std::mutex> hold(mutex);
    return ends;
  }
  // The condition is tested before any waiting, so an end that came between count and this call is
  // not missed: with `before` 3 and `ends` already 4 it returns true at once.
  bool wait_beyond(int before, double seconds) {
    std::unique_lock<std::mutex> hold(mutex);
    return changed.wait_for(hold, std::chrono::duration<double>(seconds), [&] { return ends > before; });
  }
};

}  // namespace

// Compares with the names that stress_ops_name gives, so both directions share one table. The
// match is exact; any other text gives nullopt.
std::optional<StressOps> stress_ops_named(const std::string& name) {
  for (StressOps ops : {StressOps::basic, StressOps::loops, StressOps::all})
    if (name == stress_ops_name(ops)) return ops;
  return std::nullopt;
}

const char* stress_ops_name(StressOps ops) {
  switch (ops) {
    case StressOps::basic: return "basic";
    case StressOps::loops: return "loops";
    case StressOps::all: return "all";
  }
  return "?";
}

// Files that exist in the folder are used as they are, without comparing them with the plan. A
// changed length or tone therefore takes effect only under a new name or in an empty folder.
std::vector<StressTrack> stress_tracks(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw std::runtime_error("cannot make " + folder);
  struct Plan {
    const char* name;
    double seconds;
    bool mp3;
  };
  constexpr Plan plans[] = {
      {"short.wav", 0.3, false}, {"long.wav", 1.5, false}, {"short.mp3", 0.3, true}, {"long.mp3", 1.5, true}};
  std::vector<StressTrack> tracks;
  for (const Plan& plan : plans) {
    const int frames = static_cast<int>(plan.seconds * 44100);
    // The source of an MP3 gets its own name, such as short.mp3.wav, so it does not collide with
    // the track short.wav.
    const std::string wave = folder + "/" + (plan.mp3 ? std::string(plan.name) + ".wav" : std::string(plan.name));
    write_once(wave, wave_file(2, 44100, 16, sine_s16(frames, 2, 44100, 441.0, 12000)));
    StressTrack track{plan.name, folder + "/" + plan.name, {}, plan.mp3, plan.seconds};
    if (plan.mp3) encode_once(wave, track.path);
    track.bytes = read_file(track.path);
    if (track.bytes.empty()) throw std::runtime_error("cannot read " + track.path);
    tracks.push_back(std::move(track));
  }
  return tracks;
}

// The seed is mixed before the run number goes in. With a plain XOR, seed 1 in run 2 and seed 2 in
// run 1 would both give 3, and so the same run.
uint64_t stress_run_seed(uint64_t seed, int run) { return splitmix64(splitmix64(seed) ^ static_cast<uint64_t>(run)); }

StressDevice::StressDevice(int delay_ms) {
  // SDL reads these variables when it opens the audio device, so they must be set before the open
  // below. The last argument replaces values that the environment already has.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  setenv("SDL_DISKAUDIODELAY", std::to_string(delay_ms).c_str(), 1);
  open_ = engine::P_MIXER_STATIC().open_audio_device(44100, AUDIO_S16LSB, 2, 1024) == 0;
}

StressDevice::~StressDevice() {
  if (open_) engine::P_MIXER_STATIC().close_audio_device();
}

// The engine together with what the test expects of it: `volume` and `paused` follow each
// operation and are compared with the engine's answers.
struct MusicStress::State {
  struct Slot {
    Ref<MusicPtr> music;
    const StressTrack* track = nullptr;
    Source source = Source::file;
    // Set only for the two watched sources. It must outlive the music that reads through it, so it
    // goes after the release.
    std::unique_ptr<MemoryStream> watched;
  };

  P_MUSIC_STATIC m;
  std::vector<StressTrack> tracks;
  StressConfig config;
  std::mt19937_64 random;
  std::shared_ptr<EndCount> ends = std::make_shared<EndCount>();
  std::vector<Slot> pool;
  int volume = 0;
  bool paused = false;
  int cycle = 0;
  StressReport report;

  State(const std::vector<StressTrack>& all, const StressConfig& c) : config(c), random(c.run_seed) {
    for (const StressTrack& t : all)
      if (!(config.only_wav && t.mp3)) tracks.push_back(t);
    auto action = runtime::make_ref<interop::NX_ROUTINE>();
    // The action holds its own share of the counter, so a call from the audio thread finds it
    // alive even when this State is gone.
    action->make(runtime::make_procedure<>([ends = ends] { ends->add(); }));
    m.set_music_finished_action(action);
    // Volume and pause start from the engine's own answers instead of assumed defaults, because
    // step checks later answers against them.
    volume = m.change_music_volume(-1);
    paused = m.music_is_paused() == 1;
    pool.resize(pool_size);
    for (Slot& slot : pool) load(slot);
  }

  // A number from 0 to n - 1; n must not be 0, so at least one track has to remain after the
  // filter in the constructor.
  uint64_t below(uint64_t n) { return random() % n; }
  // Relies on the order of the enumerators: a set includes everything that the lower sets hold.
  bool has(StressOps ops) const { return config.ops >= ops; }

  // Every failure is counted, but only the first ten texts are kept, so a long broken run does not
  // fill memory.
  void fail(const std::string& what) {
    ++report.failed_checks;
    if (report.first_failures.size() < failures_kept)
      report.first_failures.push_back("cycle " + std::to_string(cycle) + ": " + what);
  }

  std::string describe(const Slot& slot) const {
    static constexpr const char* sources[] = {"file", "SDL_RWFromConstMem free_source 1",
                                              "watched memory free_source 0", "watched memory free_source 1"};
    return slot.track->name + " (" + sources[static_cast<int>(slot.source)] + ")";
  }

  void load(Slot& slot) {
    slot.track = &tracks[below(tracks.size())];
    // The four values of Source are drawn by number, and describe indexes its texts by the same
    // numbers, so a new source must be added in all three places.
    slot.source = has(StressOps::loops) ? static_cast<Source>(below(4)) : Source::file;
    const int32_t type = slot.track->mp3 ? PC_CAD_MUSICTYPE::cad_mus_mp3 : PC_CAD_MUSICTYPE::cad_mus_wav;
    switch (slot.source) {
      case Source::file:
        slot.music = m.load_music_file(interop::NX_UTILITIES::c_string_literal(slot.track->path));
        break;
      case Source::const_memory: {
        // SDL does not copy the bytes. They belong to `tracks`, which must stay unchanged while a
        // music from the pool can still read them.
        SDL_RWops* rw = SDL_RWFromConstMem(slot.track->bytes.data(), static_cast<int>(slot.track->bytes.size()));
        slot.music = m.load_music_stream(interop::pointer_from<engine::RwopsPtr>(rw), type, 1);
        break;
      }
      case Source::watched_kept:
      case Source::watched_given:
        slot.watched = std::make_unique<MemoryStream>(slot.track->bytes);
        slot.music = m.load_music_stream(slot.watched->pointer(), type, slot.source == Source::watched_given ? 1 : 0);
        break;
    }
    // A failed load leaves a null music in the slot; start and reload both check for that, so the
    // run goes on.
    if (slot.music->is_null()) fail("loading " + describe(slot) + " failed: " + m.error_text());
  }

  bool is_current(const Slot& slot) {
    // The audio thread can change the current music, so the lock covers the whole comparison.
    engine::AudioLock lock(m);
    return !slot.music->is_null() && m.current_music()->item()->c_pointer() == slot.music->c_pointer();
  }

  Slot* current() {
    for (Slot& slot : pool)
      if (is_current(slot)) return &slot;
    return nullptr;
  }

  // Releases the music and loads the slot again, so that the pool stays full.
  void reload(Slot& slot) {
    if (!slot.music->is_null()) {
      m.release_music(slot.music);
      if (is_current(slot)) fail("released " + describe(slot) + " is still the current music");
    }
    if (slot.watched) {
      const MemoryStream& s = *slot.watched;
      if (s.uses_after_close() != 0)
        fail(describe(slot) + " was used " + std::to_string(s.uses_after_close()) + " times after its close");
      if (s.closes() > 1) fail(describe(slot) + " was closed " + std::to_string(s.closes()) + " times");
      // A kept WAV stream stays open; smpeg closes the stream of an MP3 itself.
      const bool closed_by_engine = slot.source == Source::watched_given;
      if (closed_by_engine && s.closes() != 1) fail(describe(slot) + " was not closed by its release");
      if (!closed_by_engine && !slot.track->mp3 && s.closes() != 0) fail(describe(slot) + " was closed by the engine");
      // The stream goes only after the release, since the music may read through it until then and
      // its counters are needed for the checks above.
      slot.watched.reset();
    }
    load(slot);
  }

  void start(Slot& slot, int loops, int fade_ms, double position) {
    if (slot.music->is_null()) return;
    const int32_t result = m.start_music_faded_at(slot.music, loops, fade_ms, position);
    // Even a refused start is expected to end the pause; step compares this with the engine. A
    // null music returned earlier and leaves the expectation alone.
    paused = false;
    // The engine sets a position in MP3s only.
    const int32_t expected = position > 0 && !slot.track->mp3 ? -1 : 0;
    if (result != expected) {
      char what[160];
      std::snprintf(what, sizeof what,
                    "start of %s (loops %d, fade %d ms, at %.3f s) returned %d: ", describe(slot).c_str(), loops,
                    fade_ms, position, result);
      fail(what + m.error_text());
    }
  }

  int random_loops() { return has(StressOps::loops) ? loop_choices[below(4)] : 1; }

  // A weighted draw: the pick is reduced by each weight until it falls inside one. In the basic
  // set the weights add up to 18; a pick of 7 passes start (6), leaves 1 and selects stop.
  Op next_op() {
    int total = 0;
    for (const OpChance& c : op_chances)
      if (has(c.from)) total += c.weight;
    int pick = static_cast<int>(below(static_cast<uint64_t>(total)));
    for (const OpChance& c : op_chances) {
      if (!has(c.from)) continue;
      if (pick < c.weight) return c.op;
      pick -= c.weight;
    }
    // Not reached, because the pick is below the sum of the same weights.
    return Op::is_playing;
  }

  void step() {
    Slot& slot = pool[below(pool.size())];
    switch (next_op()) {
      case Op::start: start(slot, random_loops(), 0, 0.0); break;
      case Op::start_faded: start(slot, random_loops(), 1 + static_cast<int>(below(400)), 0.0); break;
      case Op::start_at: {
        // The share runs from 0.05 to just under 0.9, so the position is above 0 and before the
        // end: about 0.075 to 1.35 s in a track of 1.5 s. For a WAV this start must therefore be
        // refused.
        const double share = 0.05 + 0.85 * static_cast<double>(below(1000)) / 1000.0;
        start(slot, random_loops(), below(2) ? 0 : 1 + static_cast<int>(below(400)), share * slot.track->seconds);
        break;
      }
      case Op::stop:
        m.stop_music();
        if (m.music_is_playing() != 0) fail("a music plays after stop_music");
        break;
      case Op::pause:
        m.suspend_music();
        paused = true;
        break;
      case Op::resume:
        m.unpause_music();
        paused = false;
        break;
      case Op::volume: {
        // Levels run from 0 to 128, both included. The call answers the level before the change,
        // which must be the one that the model holds.
        const int level = static_cast<int>(below(129));
        const int previous = m.change_music_volume(level);
        if (previous != volume)
          fail("change_music_volume returned " + std::to_string(previous) + ", set was " + std::to_string(volume));
        volume = level;
        break;
      }
      case Op::release_current: {
        Slot* playing = current();
        // With no current music the drawn slot is released instead, so the operation still
        // exercises a release.
        reload(playing ? *playing : slot);
        break;
      }
      case Op::release_other: {
        Slot* playing = current();
        // A drawn slot that is current is left alone. When nothing is current the pointer is null
        // and the slot is reloaded.
        if (&slot != playing) reload(slot);
        break;
      }
      case Op::is_playing: m.music_is_playing(); break;
    }
    // Checked after every operation, so one that changes the pause state unexpectedly is caught in
    // the cycle where it happens.
    if ((m.music_is_paused() == 1) != paused) fail(paused ? "the music is not paused" : "the music is paused");
    // A pause of 0 to 3 ms lets the audio thread reach different points before the next operation.
    std::this_thread::sleep_for(std::chrono::microseconds(below(3001)));
  }
};

MusicStress::MusicStress(const std::vector<StressTrack>& tracks, const StressConfig& config)
    : state_(std::make_unique<State>(tracks, config)) {}

MusicStress::~MusicStress() {
  // The musics are released while State still exists, because they may read from its tracks and
  // watched streams.
  state_->m.stop_music();
  for (auto& slot : state_->pool)
    if (!slot.music->is_null()) state_->m.release_music(slot.music);
}

StressReport MusicStress::run() {
  State& s = *state_;
  // The counter is a member of State so that fail can name the cycle. Failures while the
  // constructor fills the pool carry cycle 0 and are in the report as well.
  for (s.cycle = 0; s.cycle < s.config.cycles; ++s.cycle) {
    s.step();
    s.report.cycles_done = s.cycle + 1;
  }
  return s.report;
}

// Keeps a report of its own, apart from that of run. The count of ends is read before each start,
// so that even an immediate end is noticed, and `seconds` limits the wait for each track
// separately.
StressReport MusicStress::plays_to_end(double seconds) {
  State& s = *state_;
  StressReport report;
  s.m.stop_music();
  for (const StressTrack& track : s.tracks) {
    // Only the tracks of 0.3 s are played through, to keep the waiting short.
    if (track.seconds > 0.5) continue;
    auto music = s.m.load_music_file(interop::NX_UTILITIES::c_string_literal(track.path));
    if (music->is_null()) {
      report.first_failures.push_back("loading " + track.name + " failed: " + s.m.error_text());
      ++report.failed_checks;
      continue;
    }
    // After the stop no end can come but this music's.
    const int before = s.ends->count();
    if (s.m.start_music(music, 1) != 0) {
      report.first_failures.push_back("start of " + track.name + " failed: " + s.m.error_text());
      ++report.failed_checks;
    } else if (!s.ends->wait_beyond(before, seconds)) {
      report.first_failures.push_back(track.name + " did not end within " + std::to_string(seconds) + " s");
      ++report.failed_checks;
    }
    s.m.release_music(music);
  }
  return report;
}

}  // namespace cadenza::test_support
