#pragma once
// The oracle of the end-to-end tests, written directly over SDL: what a music of the given
// samples adds to successive silent 16-bit stereo 44.1 kHz buffers, one SDL conversion and
// one SDL_MixAudio per buffer, exactly as a plain C program would stream it.

#include <cstdint>

#include "tests/support/audio_files.h"
#include "tests/support/signals.h"
#include "tests/support/temp_file.h"

namespace cadenza::test_support {

constexpr int buffer_bytes = 4096;

// The buffers, concatenated, that playing `samples` once produces; the last one is padded
// with silence.
Bytes reference_output(const Bytes& samples, uint16_t format, int channels, int rate, int volume);

// Offset of the first buffer that holds a byte other than 0, or npos.
std::size_t first_sound(const Bytes& output);
// Whether every byte from `from` to the end is 0.
bool silent_from(const Bytes& output, std::size_t from);
// `samples` mixed once into silence at `volume` (SDL_MixAudio, 16-bit).
Bytes mixed(const Bytes& samples, int volume);

}  // namespace cadenza::test_support
