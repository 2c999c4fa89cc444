#include "tests/fuzz/mp3_decode_child.h"

#include <SDL.h>
#include <smpeg.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <variant>

#include "engine/mp3_frames.h"
#include "engine/mp3_window.h"
#include "tests/support/smpeg_decode.h"

namespace cadenza::fuzz {

namespace {

constexpr int refused_status = 3;
constexpr int buffer_bytes = 4096;

void decode(SDL_RWops* stream) {
  SMPEG* mpeg = test_support::smpeg_for_device(stream);
  if (!mpeg) return;
  SMPEG_enableaudio(mpeg, 1);
  SMPEG_enablevideo(mpeg, 0);
  SMPEG_play(mpeg);
  uint8_t buffer[buffer_bytes];
  while (SMPEG_status(mpeg) == SMPEG_PLAYING) {
    if (SMPEG_playAudio(mpeg, buffer, buffer_bytes) == 0) break;
  }
  SMPEG_delete(mpeg);  // closes the stream it was given
}

[[noreturn]] void child(const test_support::Bytes& input, bool raw) {
  SDL_RWops* source = SDL_RWFromConstMem(input.data(), int(input.size()));
  if (raw) {
    decode(source);
    _exit(0);
  }
  const engine::Mp3Scan scan = engine::scan_mp3_frames(
      [source](int32_t offset, uint8_t* into, int32_t count) {
        if (SDL_RWseek(source, offset, RW_SEEK_SET) != offset) return 0;
        return SDL_RWread(source, into, 1, count);
      },
      int32_t(input.size()));
  if (std::holds_alternative<std::string>(scan)) {
    SDL_RWclose(source);
    _exit(refused_status);
  }
  decode(engine::open_mp3_window(source, std::make_shared<const engine::Mp3Layout>(std::get<engine::Mp3Layout>(scan))));
  SDL_RWclose(source);
  _exit(0);
}

// Waits for the child's end through a descriptor of the process: an event, not a poll loop.
bool ended_within(pid_t pid, int deadline_ms) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return true;  // no pidfd: wait without a deadline
  pollfd p{fd, POLLIN, 0};
  const int ready = poll(&p, 1, deadline_ms);
  close(fd);
  return ready > 0;
}

}  // namespace

DecodeResult decode_in_child(const test_support::Bytes& input, bool raw, int deadline_ms, bool quiet) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (quiet) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
    }
    child(input, raw);
  }
  if (pid < 0) return {DecodeOutcome::crashed, -1};
  const bool ended = ended_within(pid, deadline_ms);
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!ended) return {DecodeOutcome::hung, 0};
  if (WIFSIGNALED(status)) return {DecodeOutcome::crashed, WTERMSIG(status)};
  if (WEXITSTATUS(status) == refused_status) return {DecodeOutcome::refused, 0};
  if (WEXITSTATUS(status) != 0) return {DecodeOutcome::crashed, WEXITSTATUS(status)};
  return {DecodeOutcome::decoded, 0};
}

}  // namespace cadenza::fuzz
