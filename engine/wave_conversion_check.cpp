// The refusal of sample formats that SDL 1.2's SDL_BuildAudioCVT cannot take.
//
// SDL_BuildAudioCVT plans one step per doubling or halving of the rate, per channel
// doubling or halving and per sign, size and byte-order change, and stores each in a
// table of 10 entries followed by a null entry, without checking the table's end. With 0
// channels or a rate of 0 or below its planning never ends; with more than 9 steps (a
// 44.1 kHz device and a rate below about 346 Hz for 8-bit mono, or rates such as
// 0x4000000) it writes past the table into whatever follows the structure.
//
// The rule: channels and rate must be at least 1, and a trial build on a scratch block far
// larger than the structure must succeed (SDL answers -1 for a rate change of a channel
// count other than 1, 2, 4 or 6) and plan at most 9 steps. With at least one channel and a
// positive rate the plan is bounded: at most 31 rate steps, 8 channel steps and 3 format
// steps, 44 in all, whose table ends 220 bytes into the block (the widest plan seen, 8-bit
// with 128 channels at 2^31-1 Hz to an 8 kHz mono device, has 27).

#include <SDL_audio.h>

#include <cstddef>
#include <cstring>

#include "engine/wave_stream.h"

namespace cadenza::engine {

namespace {

constexpr int32_t filters_offset = 40;  // SDL_AudioCVT.filters
constexpr int32_t filter_slots = 10;
constexpr int32_t scratch_size = 1024;  // the structure is 84 bytes

static_assert(offsetof(SDL_AudioCVT, filters) == filters_offset);
static_assert(sizeof(SDL_AudioCVT::filters) / sizeof(SDL_AudioCVT::filters[0]) == filter_slots);

// Steps that the plan in `cvt` holds: the entries before its null entry.
int32_t planned_steps(const unsigned char* cvt) {
  const int32_t slots = (scratch_size - filters_offset) / 4;
  for (int32_t i = 0; i < slots; ++i) {
    uint32_t entry;
    std::memcpy(&entry, cvt + filters_offset + 4 * i, sizeof entry);
    if (entry == 0) return i;
  }
  return slots;
}

}  // namespace

int32_t P_WAVESTREAM_STATIC::check_conversion(const Ref<bindings::SD_SDL_AUDIOSPEC>& from) {
  auto to = wave_output_spec()->item();
  bool convertible = from->channels() >= 1 && from->freq() >= 1;
  if (convertible) {
    auto scratch = interop::array_of_size<interop::NX_NATURAL_8_ARRAY>(scratch_size);
    const int32_t result = sdl_buildaudiocvt(scratch, from->format(), from->channels(), from->freq(), to->format(),
                                             to->channels(), to->freq());
    convertible = result >= 0 && planned_steps(static_cast<const unsigned char*>(scratch->c_pointer())) < filter_slots;
  }
  if (convertible) return 0;
  set_error_text("Unsupported audio format (channels or sample rate)");
  return -1;
}

}  // namespace cadenza::engine
