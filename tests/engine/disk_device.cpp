/*
 * Opens the mixer on SDL's disk driver and watches the output file grow. The environment must be
 * set before the device opens, which the DiskDevice constructor sees to. Waiting is polling:
 * wait_for_sound hands wait_until a check that first finds the sound, then compares the file's
 * size. EndAction records its calls in atomics, as its routine may run on another thread.
 */
#include "disk_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/mixer.h"
#include "engine/sample_formats.h"
#include "reference_mix.h"
#include "runtime/routine.h"

namespace cadenza::test_support {

void use_disk_driver(const std::string& path) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
}

DiskDevice::DiskDevice() : path_(temp_path("out.raw")) {
  use_disk_driver(path_);
  open_ = engine::P_MIXER_STATIC().open_audio_device(44100, AUDIO_S16LSB, 2, 1024) == 0;
}

DiskDevice::~DiskDevice() {
  if (open_) engine::P_MIXER_STATIC().close_audio_device();
  unlink(path_.c_str());
}

Bytes DiskDevice::close() {
  if (open_) engine::P_MIXER_STATIC().close_audio_device();
  // Keeps the destructor, or a second close, from closing the device twice.
  open_ = false;
  return read_file(path_);
}

off_t DiskDevice::written() const {
  struct stat s;
  return stat(path_.c_str(), &s) == 0 ? s.st_size : 0;
}

bool DiskDevice::wait_for_sound(off_t bytes) const { return test_support::wait_for_sound(path_, bytes); }

bool wait_for_sound(const std::string& path, off_t bytes, double seconds) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  // The file only grows, and a byte once there stays as it is: the scan goes on where the
  // last poll left it.
  off_t scanned = 0, start = -1;
  std::vector<char> block(buffer_bytes);
  const bool held = wait_until(
      [&] {
        while (start < 0) {
          const ssize_t n = pread(fd, block.data(), block.size(), scanned);
          // At the current end of the file this poll gives up; scanned keeps its place for the
          // next one.
          if (n <= 0) return false;
          const auto sound = std::find_if(block.begin(), block.begin() + n, [](char b) { return b != 0; });
          // Rounds down to the start of the buffer: were buffer_bytes 4096, sound at byte 9000
          // would give start 8192.
          if (sound != block.begin() + n) start = (scanned + (sound - block.begin())) / buffer_bytes * buffer_bytes;
          scanned += n;
        }
        struct stat s;
        return fstat(fd, &s) == 0 && s.st_size >= start + bytes;
      },
      seconds);
  close(fd);
  return held;
}

bool wait_until(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    // The deadline counts only after a failed check, so even zero seconds tests done once.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

EndAction::EndAction(const DiskDevice* device) : state_(std::make_shared<State>()) {
  state_->device = device;
  auto state = state_;
  routine_ = runtime::make_ref<interop::NX_ROUTINE>();
  routine_->make(runtime::make_procedure<>([state] {
    if (state->device) state->written.store(state->device->written());
    if (std::this_thread::get_id() != state->creator) state->other_thread.store(true);
    // Counted last, so whoever sees the new count also finds written and other_thread stored.
    state->calls.fetch_add(1);
  }));
}

}  // namespace cadenza::test_support
