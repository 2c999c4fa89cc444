#pragma once
// Record class of smpeg's SMPEG_Info, with the size and alignment of the linked header.

#include "bindings/record.h"

namespace cadenza::bindings {

// clang-format does not see that CADENZA_RECORD opens a class body.
// clang-format off
// SMPEG_Info: what smpeg knows of an opened stream. Its doubles are 4-aligned here.
CADENZA_RECORD(SD_SMPEG_INFO, 136, 4)
  struct offsets {
    static constexpr int32_t has_audio = 0;
  };

  // Non-zero when the stream has an audio track.
  int32_t has_audio() const { return scalar<int32_t>(offsets::has_audio); }
};
// clang-format on

}  // namespace cadenza::bindings
