// Plays one music file to its end through SDL's disk driver, for whole-process measurements
// under /usr/bin/time -v:
//
//   play_file FILE                 play FILE once (output to SDL_DISKAUDIOFILE, default /dev/null)
//   play_file --tone FILE SECONDS  write a 44.1 kHz 16-bit stereo tone WAVE of SECONDS
//   play_file --mp3 WAVE MP3       encode WAVE with lame
//
// The driver sleeps SDL_DISKAUDIODELAY milliseconds after each buffer: as the caller sets it
// (23 plays about in real time: a buffer of 1024 frames lasts 23.2 ms), 0 (as fast as the
// driver goes) when unset. The main thread sleeps until the end-of-music action wakes it, so
// that the process's figures are the engine's own.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/mixer.h"
#include "engine/music.h"
#include "engine/sample_formats.h"
#include "runtime/routine.h"
#include "tests/support/audio_files.h"
#include "tests/support/lame.h"
#include "tests/support/temp_file.h"

using cadenza::engine::MusicPtr;
using cadenza::engine::P_MIXER_STATIC;
using cadenza::engine::P_MUSIC_STATIC;
using cadenza::runtime::Ref;

namespace {

// The sound device as the player opens it, closed again on every path out of main: SDL's
// thread calls into the engine until the close, so it must end before static objects go.
class OpenDevice {
 public:
  OpenDevice() : open_(P_MIXER_STATIC().open_audio_device(44100, AUDIO_S16LSB, 2, 1024) == 0) {}
  ~OpenDevice() {
    if (open_) P_MIXER_STATIC().close_audio_device();
  }
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;
  bool is_open() const { return open_; }

 private:
  bool open_;
};

// A loaded music, released when it goes (a null handle when the load failed).
class LoadedMusic {
 public:
  explicit LoadedMusic(const char* file)
      : handle_(P_MUSIC_STATIC().load_music_file(cadenza::interop::NX_UTILITIES::c_string_literal(file))) {}
  ~LoadedMusic() {
    if (handle_ && !handle_->is_null()) P_MUSIC_STATIC().release_music(handle_);
  }
  LoadedMusic(const LoadedMusic&) = delete;
  LoadedMusic& operator=(const LoadedMusic&) = delete;
  const Ref<MusicPtr>& handle() const { return handle_; }
  bool is_loaded() const { return handle_ && !handle_->is_null(); }

 private:
  Ref<MusicPtr> handle_;
};

// Set by the end-of-music action on SDL's thread, awaited by the main thread.
class MusicEnd {
 public:
  void signal() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      ended_ = true;
    }
    changed_.notify_one();
  }
  void wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return ended_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--tone") == 0) {
    cadenza::test_support::write_file(argv[2], cadenza::test_support::tone_wave(std::atoi(argv[3]), 2, 44100, 16));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--mp3") == 0)
    return cadenza::test_support::encode_mp3(argv[2], argv[3], 192) ? 0 : 1;
  if (argc != 2) {
    std::fprintf(stderr, "usage: play_file FILE | --tone FILE SECONDS | --mp3 WAVE MP3\n");
    return 2;
  }
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
  setenv("SDL_DISKAUDIODELAY", "0", 0);

  // Outlives the device: the action may run until the device has closed.
  static MusicEnd ended;
  OpenDevice device;
  if (!device.is_open()) {
    std::fprintf(stderr, "open: %s\n", P_MUSIC_STATIC().error_text().c_str());
    return 1;
  }
  auto action = cadenza::runtime::make_ref<cadenza::interop::NX_ROUTINE>();
  action->make(cadenza::runtime::make_procedure<>([] { ended.signal(); }));
  P_MUSIC_STATIC().set_music_finished_action(action);

  const auto began = std::chrono::steady_clock::now();
  LoadedMusic music(argv[1]);
  if (!music.is_loaded() || P_MUSIC_STATIC().start_music(music.handle(), 1) != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], P_MUSIC_STATIC().error_text().c_str());
    return 1;
  }
  ended.wait();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("played %s in %.3f s of wall time\n", argv[1], seconds);
  return 0;
}
