// The least SDL program that plays a music file the way the engine does, as the baseline
// for the player's CPU figures: a WAV read with SDL_RWread and added with SDL_MixAudio in
// the audio callback, an MP3 decoded by SMPEG_playAudio in the callback. Run it beside
// play_file under /usr/bin/time -v with the same driver settings, e.g.
//
//   SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIODELAY=20 sdl_play_file FILE
//
// A WAV must be 16-bit stereo 44.1 kHz with the canonical 44-byte header (play_file --tone
// writes one). The main thread sleeps on a semaphore until the callback meets the end.

#include <SDL.h>
#include <smpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int wave_header_bytes = 44;
constexpr int buffer_bytes = 4096;

SDL_RWops* wave = nullptr;
SMPEG* mpeg = nullptr;
SDL_sem* ended = nullptr;
bool reported = false;
Uint8 samples[buffer_bytes];

void finish() {
  if (!reported) SDL_SemPost(ended);
  reported = true;
}

void fill(void*, Uint8* stream, int length) {
  if (reported) return;
  if (wave) {
    const int wanted = length < buffer_bytes ? length : buffer_bytes;
    const int got = SDL_RWread(wave, samples, 1, wanted);
    if (got > 0) SDL_MixAudio(stream, samples, static_cast<Uint32>(got), SDL_MIX_MAXVOLUME);
    if (got < wanted) finish();
  } else {
    SMPEG_playAudio(mpeg, stream, length);
    if (SMPEG_status(mpeg) != SMPEG_PLAYING) finish();
  }
}

bool ends_with(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sdl_play_file FILE.wav|FILE.mp3\n");
    return 2;
  }
  const std::string path = argv[1];
  setenv("SDL_AUDIODRIVER", "disk", 0);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
  if (SDL_Init(SDL_INIT_AUDIO) != 0) return 1;
  SDL_AudioSpec want{.freq = 44100,
                     .format = AUDIO_S16LSB,
                     .channels = 2,
                     .silence = 0,
                     .samples = 1024,
                     .padding = 0,
                     .size = 0,
                     .callback = fill,
                     .userdata = nullptr};
  if (SDL_OpenAudio(&want, nullptr) != 0) {
    std::fprintf(stderr, "open: %s\n", SDL_GetError());
    return 1;
  }
  if (ends_with(path, ".mp3")) {
    SMPEG_Info info;
    mpeg = SMPEG_new(path.c_str(), &info, 0);
    if (!mpeg || SMPEG_error(mpeg)) return 1;
    SDL_AudioSpec spec = want;
    SMPEG_actualSpec(mpeg, &spec);
    SMPEG_enableaudio(mpeg, 1);
    SMPEG_enablevideo(mpeg, 0);
    SMPEG_setvolume(mpeg, 100);
    SMPEG_play(mpeg);
  } else {
    wave = SDL_RWFromFile(path.c_str(), "rb");
    if (!wave) return 1;
    SDL_RWseek(wave, wave_header_bytes, RW_SEEK_SET);
  }
  ended = SDL_CreateSemaphore(0);
  SDL_PauseAudio(0);
  SDL_SemWait(ended);
  SDL_CloseAudio();
  if (mpeg) SMPEG_delete(mpeg);
  if (wave) SDL_RWclose(wave);
  SDL_DestroySemaphore(ended);
  SDL_Quit();
  return 0;
}
