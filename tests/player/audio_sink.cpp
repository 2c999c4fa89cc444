#include "audio_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "tests/engine/disk_device.h"

namespace cadenza::test_support {

AudioSink::AudioSink(bool keep_bytes) : keep_bytes_(keep_bytes) {
  static std::atomic<int> counter{0};
  path_ = "/tmp/cadenza_player_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".pipe";
  unlink(path_.c_str());
  if (mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + path_);
  // Opened without blocking: there is no writer yet. SDL's open for writing then finds a
  // reader and does not block either.
  fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd_ < 0) throw std::runtime_error("cannot open " + path_);
  if (fcntl(fd_, F_SETPIPE_SZ, sink_pipe_bytes) < 0) throw std::runtime_error("cannot size " + path_);
  use_disk_driver(path_);
  reader_ = std::thread([this] { read_loop(); });
}

AudioSink::~AudioSink() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  reader_.join();
  close(fd_);
  unlink(path_.c_str());
}

void AudioSink::hold() {
  {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  for (int waited = 0; waited < 1000; ++waited) {
    int pending = 0;
    if (ioctl(fd_, FIONREAD, &pending) == 0 && pending >= sink_pipe_bytes) return;
    usleep(1000);
  }
}

void AudioSink::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  wake_.notify_all();
}

std::vector<uint8_t> AudioSink::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

uint64_t AudioSink::size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

void AudioSink::clear() {
  std::lock_guard lock(mutex_);
  bytes_.clear();
  size_ = 0;
}

void AudioSink::read_loop() {
  uint8_t buffer[16384];
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !held_; });
      if (stopping_) return;
    }
    // A pipe without a writer reads as its end at once, so wait for data with a timeout.
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) {
      if (p.revents & POLLHUP) usleep(1000);  // no writer (the device is closed)
      continue;
    }
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      std::lock_guard lock(mutex_);
      size_ += static_cast<uint64_t>(n);
      if (keep_bytes_) bytes_.insert(bytes_.end(), buffer, buffer + n);
    }
  }
}

}  // namespace cadenza::test_support
