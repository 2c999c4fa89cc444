#pragma once
// The sound device opened through SDL's disk driver, whose output file is the oracle of
// the end-to-end tests, and an end-of-music action that records how it was called.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "interop/nx_routine.h"
#include "tests/support/audio_files.h"
#include "tests/support/signals.h"
#include "tests/support/temp_file.h"

namespace cadenza::test_support {

// Opens the device as the player does (44100 Hz, AUDIO_S16LSB, 2 channels, 1024 frames) with
// SDL's disk driver writing to a fresh file under /tmp, as fast as it can.
class DiskDevice {
 public:
  DiskDevice();
  ~DiskDevice();
  DiskDevice(const DiskDevice&) = delete;
  DiskDevice& operator=(const DiskDevice&) = delete;

  bool is_open() const { return open_; }
  // Closes the device (SDL's thread has ended when this returns) and reads the output.
  Bytes close();
  // Bytes SDL has written so far (the file grows as stdio flushes).
  off_t written() const;
  // Waits until the output holds `bytes` from its first sounding buffer on; see wait_for_sound.
  bool wait_for_sound(off_t bytes) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool open_ = false;
};

// Sets the disk driver's environment for a device writing to `path`.
void use_disk_driver(const std::string& path);

// How long a test waits for SDL's thread before it fails. Only a broken run waits that
// long, so the bound is generous: the sanitizer build on a loaded machine is slow.
constexpr double patience_seconds = 120.0;

// Polls `done` every millisecond until it holds or `seconds` pass; whether it held.
bool wait_until(const std::function<bool()>& done, double seconds = patience_seconds);

// Waits until the disk driver's output file at `path` holds `bytes` from the start of its
// first buffer with a byte other than 0 on. SDL writes silent buffers from the moment the
// device opens, as many as the machine's load lets it before the sound starts, so a count
// of written bytes says nothing about how much sound there is; this counts from the sound.
bool wait_for_sound(const std::string& path, off_t bytes, double seconds = patience_seconds);

// An end-of-music action: counts its calls and notes the calling thread and how much SDL
// had written when it ran.
class EndAction {
 public:
  explicit EndAction(const DiskDevice* device = nullptr);
  runtime::Ref<interop::NX_ROUTINE> routine() const { return routine_; }
  int calls() const { return state_->calls.load(); }
  bool ran_on_other_thread() const { return state_->other_thread.load(); }
  off_t written_when_run() const { return state_->written.load(); }

 private:
  struct State {
    std::atomic<int> calls{0};
    std::atomic<bool> other_thread{false};
    std::atomic<off_t> written{-1};
    std::thread::id creator = std::this_thread::get_id();
    const DiskDevice* device = nullptr;
  };
  std::shared_ptr<State> state_;
  runtime::Ref<interop::NX_ROUTINE> routine_;
};

}  // namespace cadenza::test_support
