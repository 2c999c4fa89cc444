#pragma once
// The damage an MP3 meets in the wild, by class, applied to a file of the corpus:
//   truncation  cut at any length
//   tags        ID3v2 tags before the frames: holding random or compressed data (a cover
//               picture, pieces of frames among it), with wrong sizes, several in a row
//   prefix      random bytes before the frames
//   tail        random bytes, or pieces of frames, after the last frame
//   inside      random bytes put into, over, or cut out of the frames
//   flips       bits flipped anywhere

#include <string>
#include <vector>

#include "tests/fuzz/fuzz_random.h"
#include "tests/support/bytes.h"

namespace cadenza::fuzz {

using test_support::Bytes;

const std::vector<std::string>& mp3_mutation_classes();

// `file` damaged by `damage` (one of the classes); `corpus` lends pieces of other files.
Bytes mutate_mp3(const std::string& damage, const Bytes& file, const std::vector<Bytes>& corpus, Random& random);

}  // namespace cadenza::fuzz
