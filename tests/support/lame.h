#pragma once
// MP3 files for the tests and benchmarks, encoded by the lame program.

#include <string>

namespace cadenza::test_support {

// Encodes the WAVE file `wave` into `mp3` at `kbps`; false when lame failed.
bool encode_mp3(const std::string& wave, const std::string& mp3, int kbps);

}  // namespace cadenza::test_support
