#pragma once
// SDL's disk driver writing into a named pipe under /tmp that the test reads: what the
// engine mixed is collected byte for byte, and holding the reader back stalls the audio
// thread after the pipe fills, so music cannot advance (or end) until the test lets it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cadenza::test_support {

class AudioSink {
 public:
  // Makes the pipe, opens its reading end and points SDL's disk driver at it (no delay
  // between buffers). Must exist before the device opens. Starts held. With `keep_bytes`
  // false only the count of bytes is kept (the driver writes silence as fast as it can
  // while the device is open and the sink reads).
  explicit AudioSink(bool keep_bytes = false);
  // Stops reading and removes the pipe. The device must be closed by then: closing it
  // while the sink is held would wait for the stalled audio thread for ever.
  ~AudioSink();
  AudioSink(const AudioSink&) = delete;
  AudioSink& operator=(const AudioSink&) = delete;

  // Stops reading and waits (up to a second, for a device that writes nothing) until the
  // pipe is full: from then on the audio thread is stalled in its next write, so the music
  // advances no further until release.
  void hold();
  // Reads again, as fast as the audio thread writes.
  void release();

  // Everything read so far (empty unless kept), and its length.
  std::vector<uint8_t> bytes() const;
  uint64_t size() const;
  // Forgets what was read so far.
  void clear();
  const std::string& path() const { return path_; }

 private:
  void read_loop();

  std::string path_;
  int fd_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  const bool keep_bytes_;
  bool held_ = true;
  bool stopping_ = false;
  std::vector<uint8_t> bytes_;
  uint64_t size_ = 0;
  std::thread reader_;
};

// The pipe's capacity: one audio buffer, so that holding stalls the audio thread at once.
constexpr int sink_pipe_bytes = 4096;

}  // namespace cadenza::test_support
