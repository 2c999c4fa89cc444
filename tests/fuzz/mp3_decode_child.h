#pragma once
// One MP3 input decoded by smpeg in a child process of its own, since smpeg may crash or
// hang on it: the child's end (or its silence past a deadline) is the outcome.

#include "tests/support/bytes.h"

namespace cadenza::fuzz {

enum class DecodeOutcome { decoded, refused, crashed, hung };

struct DecodeResult {
  DecodeOutcome outcome;
  int detail;  // the signal of a crash, or its exit status (the sanitizers exit with 1)
};

// `raw`: smpeg is given the input's bytes. Otherwise the input goes through the front door:
// the scan, then smpeg reads the frames found through the window (a refusal is its outcome).
// smpeg decodes as the engine's player asks it (44.1 kHz, 16-bit stereo, 4096-byte buffers)
// to the end. A child that has not ended `deadline_ms` after its start has hung and is killed.
DecodeResult decode_in_child(const test_support::Bytes& input, bool raw, int deadline_ms, bool quiet);

}  // namespace cadenza::fuzz
