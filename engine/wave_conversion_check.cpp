// The refusal of sample formats that SDL 1.2's SDL_BuildAudioCVT cannot take.
//
// SDL_BuildAudioCVT plans one step per sign, size and byte-order change, per channel
// doubling or halving and per doubling or halving of the rate, and stores each in a table
// of 10 entries followed by a null entry, without checking the table's end. With 0
// channels its planning never ends; with more than 9 steps (a 44.1 kHz device and 8-bit
// mono below 346 Hz, say) it writes past the table into whatever follows the structure;
// and at rates near 2^31 its doubling of the rate wraps and it never ends (sdl_rate_steps.h).
//
// The rule: at least 1 channel, and rates whose rate steps, worked out before SDL is
// called, are at most 9. Only a format that passes is tried: SDL builds its plan on a
// scratch block far larger than the structure, and must succeed (it answers -1 for a rate
// change of a channel count other than 1, 2, 4 or 6) with at most 9 steps in all. Such a
// trial plans at most 9 rate steps and 9 format and channel steps (the most that any
// channel count of 8 bits gives, as a test measures), 18 entries, which with the null
// entry end 116 bytes into the block.

#include <SDL_audio.h>

#include <cstddef>
#include <cstring>

#include "engine/sdl_rate_steps.h"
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

int32_t P_WAVESTREAM_STATIC::check_conversion(const Ref<bindings::SD_SDL_AUDIOSPEC>& from,
                                              const ConversionTarget& target) {
  auto to = wave_output_spec()->item();
  const std::optional<int32_t> rate_steps = sdl_rate_steps(from->freq(), to->freq());
  bool convertible = from->channels() >= 1 && rate_steps && *rate_steps < filter_slots;
  // SDL's whole plan to the device bounds the formats taken, also for a stream whose rate the
  // resampler changes; that stream's own plan, at its rate, is tried as well.
  auto trial = [&](uint16_t format, uint8_t channels, int32_t rate) {
    auto scratch = interop::array_of_size<interop::NX_NATURAL_8_ARRAY>(scratch_size);
    const int32_t result = sdl_buildaudiocvt(scratch, from->format(), from->channels(), from->freq(), format, channels,
                                             rate);
    return result >= 0 && planned_steps(static_cast<const unsigned char*>(scratch->c_pointer())) < filter_slots;
  };
  convertible = convertible && trial(to->format(), to->channels(), to->freq());
  if (convertible && target.rate != to->freq()) convertible = trial(target.format, target.channels, target.rate);
  if (convertible) return 0;
  set_error_text("Unsupported audio format (channels or sample rate)");
  return -1;
}

}  // namespace cadenza::engine
