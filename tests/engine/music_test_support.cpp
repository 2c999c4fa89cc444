/*
 * Prepares the files a music test plays and checks the bytes the playback leaves. Bytes are
 * written to a temporary file first, since the engine is given a path; captured output is cut to
 * its first sounding buffer, then compared byte for byte.
 */
#include "music_test_support.h"

#include <SDL.h>

#include <stdexcept>

#include "interop/nx_utilities.h"
#include "tests/support/lame.h"

namespace cadenza::test_support {

Ref<MusicPtr> load_path(const std::string& path) {
  return engine::P_MUSIC_STATIC().load_music_file(interop::NX_UTILITIES::c_string_literal(path));
}

Ref<MusicPtr> load_bytes(const Bytes& bytes, const std::string& name, std::string* path) {
  const std::string file = temp_path(name);
  write_file(file, bytes);
  if (path) *path = file;
  return load_path(file);
}

std::string lame_mp3(const Bytes& wave, const std::string& name, int kbps) {
  const std::string wav = temp_path(name + ".wav"), mp3 = temp_path(name);
  write_file(wav, wave);
  if (!encode_mp3(wav, mp3, kbps)) throw std::runtime_error("lame failed on " + wav);
  return mp3;
}

// Encoded on the first call; if that throws, the static stays unset and the next call tries again.
const std::string& lame_tone_mp3() {
  static const std::string path = lame_mp3(tone_wave(2, 2, 44100, 16, lame_tone_hz), "tone.mp3", 192);
  return path;
}

std::string sdl_error() { return SDL_GetError(); }

Bytes from_first_sound(const Bytes& output) {
  // The start lies on a buffer boundary, so zero bytes ahead of the first sound within that buffer
  // are kept.
  const std::size_t start = first_sound(output);
  if (start == std::string::npos) return {};
  return Bytes(output.begin() + static_cast<std::ptrdiff_t>(start), output.end());
}

::testing::AssertionResult starts_with_then_silence(const Bytes& actual, const Bytes& expected) {
  // Checked first so that the loop below never reads past the end of the output.
  if (actual.size() < expected.size())
    return ::testing::AssertionFailure() << "output holds " << actual.size() << " bytes, expected at least "
                                         << expected.size();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (actual[i] != expected[i])
      return ::testing::AssertionFailure() << "byte " << i << " (buffer " << i / buffer_bytes << ") is "
                                           << int(actual[i]) << ", expected " << int(expected[i]);
  }
  if (!silent_from(actual, expected.size())) return ::testing::AssertionFailure() << "sound after the music's end";
  return ::testing::AssertionSuccess();
}

}  // namespace cadenza::test_support
