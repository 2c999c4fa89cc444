// Optional decoder formats. Only MP3 is built in; every other format that is asked for
// leaves its message as SDL's error text.

#include "engine/mixer.h"
#include "engine/mp3_entry_table.h"

namespace cadenza::engine {

namespace {

struct MissingFormat {
  int32_t flag;
  const char* message;
};

}  // namespace

int32_t P_MIXER_STATIC::initialize_formats(int32_t flags) {
  constexpr int32_t mp3 = mp3_format_flag;
  // Tested in this order, so that the last message in it is the one that remains.
  constexpr MissingFormat before_mp3[] = {{0x10, "Mixer not built with FluidSynth support"},
                                          {0x1, "Mixer not built with FLAC support"},
                                          {0x2, "Mixer not built with MOD support"}};
  constexpr MissingFormat after_mp3 = {0x8, "Mixer not built with Ogg Vorbis support"};

  int32_t result = 0;
  for (const MissingFormat& format : before_mp3) {
    if (flags & format.flag) set_error_text(format.message);
  }
  if (flags & mp3) {
    if (initialized_formats()->item() & mp3) {
      result |= mp3;
    } else if (P_DYNAMIC_MP3_STATIC().load_mp3_entry_points() == 0) {
      result |= mp3;
    }
  }
  if (flags & after_mp3.flag) set_error_text(after_mp3.message);
  initialized_formats()->put(initialized_formats()->item() | result);
  return result;
}

}  // namespace cadenza::engine
