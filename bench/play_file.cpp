// Plays one music file to its end through SDL's disk driver as fast as the driver goes
// (SDL_DISKAUDIODELAY=0), for whole-process measurements under /usr/bin/time -v:
//
//   play_file FILE                 play FILE once (output to SDL_DISKAUDIOFILE, default /dev/null)
//   play_file --tone FILE SECONDS  write a 44.1 kHz 16-bit stereo tone WAVE of SECONDS
//   play_file --mp3 WAVE MP3       encode WAVE with lame

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/mixer.h"
#include "engine/music.h"
#include "engine/sample_formats.h"
#include "runtime/routine.h"
#include "tests/support/audio_files.h"
#include "tests/support/lame.h"
#include "tests/support/temp_file.h"

using cadenza::engine::P_MIXER_STATIC;
using cadenza::engine::P_MUSIC_STATIC;

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--tone") == 0) {
    cadenza::test_support::write_file(argv[2], cadenza::test_support::tone_wave(std::atoi(argv[3]), 2, 44100, 16));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--mp3") == 0) return cadenza::test_support::encode_mp3(argv[2], argv[3], 192) ? 0 : 1;
  if (argc != 2) {
    std::fprintf(stderr, "usage: play_file FILE | --tone FILE SECONDS | --mp3 WAVE MP3\n");
    return 2;
  }
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
  setenv("SDL_DISKAUDIODELAY", "0", 1);

  P_MUSIC_STATIC music;
  if (P_MIXER_STATIC().open_audio_device(44100, AUDIO_S16LSB, 2, 1024) != 0) {
    std::fprintf(stderr, "open: %s\n", music.error_text().c_str());
    return 1;
  }
  static std::atomic<bool> ended{false};
  auto action = cadenza::runtime::make_ref<cadenza::interop::NX_ROUTINE>();
  action->make(cadenza::runtime::make_procedure<>([] { ended.store(true); }));
  music.set_music_finished_action(action);

  const auto began = std::chrono::steady_clock::now();
  auto handle = music.load_music_file(cadenza::interop::NX_UTILITIES::c_string_literal(argv[1]));
  if (handle->is_null() || music.start_music(handle, 1) != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], music.error_text().c_str());
    return 1;
  }
  while (!ended.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  P_MIXER_STATIC().close_audio_device();
  music.release_music(handle);
  std::printf("played %s in %.3f s of wall time\n", argv[1], seconds);
  return 0;
}
