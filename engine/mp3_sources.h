#pragma once
// What the engine keeps of each loaded MP3 music beside its record, found by the record's
// address: made by the load, dropped by the release.

#include <memory>

#include "engine/address_table.h"
#include "engine/mp3_frames.h"
#include "engine/resampled_output.h"

namespace cadenza::engine {

struct Mp3Source {
  // The engine's own byte stream of the music (an SDL_RWops), which the music closes when it
  // is released if it owns it; smpeg reads only windows over it.
  void* stream = nullptr;
  bool owns_stream = false;
  // The frames of the stream that the front door let through.
  std::shared_ptr<const Mp3Layout> layout;
  // The decoder has started since it was made: its next start needs a fresh one.
  bool played = false;
  // For a stream at a rate that smpeg cannot give the device: smpeg decodes at the stream's
  // rate, at full volume, and this resampler makes the device's rate. Null otherwise.
  std::unique_ptr<ResampledOutput> resampler;
  // The volume at which the resampled output is mixed, as SDL_MixAudio takes it (0..128).
  int32_t mix_volume = 128;
};

using Mp3Sources = AddressTable<Mp3Source>;

// The one table of the process, kept for the run.
Mp3Sources& mp3_sources();

}  // namespace cadenza::engine
