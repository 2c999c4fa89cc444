#pragma once
// The tags that stand around the frames of an MP3 and are no audio: ID3v2 tags at the start,
// an ID3v1 tag and an APEv2 tag at the end. smpeg searches an ID3v2 tag for frames and may
// find some in a cover picture, so the scanner leaves every tag out of what smpeg is given.

#include <cstdint>

#include "engine/mp3_block_cache.h"

namespace cadenza::engine {

// Where the audio starts: after the ID3v2 tags that stand one after the other at the start.
// A tag is passed over only when its declared size fits in the data; the first that does not
// fit (or is no tag) is where the search for frames begins.
int64_t skip_id3v2_tags(Mp3BlockCache& data);

// Where the audio ends: before an ID3v1 tag ("TAG", 128 bytes) and an APEv2 tag (its
// "APETAGEX" footer last, 32 bytes, with an optional header) at the end of [start, end), in
// either order. An APEv2 tag whose size does not fit is left in place.
int64_t strip_end_tags(Mp3BlockCache& data, int64_t start, int64_t end);

}  // namespace cadenza::engine
