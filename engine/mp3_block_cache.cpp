/*
 * Serves reads at any offset from a few cached blocks and calls the reader only for a block that
 * is not held. read() checks the request against length_, then copies it piece by piece from the
 * blocks block_at() finds or loads. A short answer from the reader lowers length_, so later reads
 * past that point fail without calling it.
 */
#include "engine/mp3_block_cache.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace cadenza::engine {

Mp3BlockCache::Mp3BlockCache(Mp3Reader reader, int32_t length)
    : reader_(std::move(reader)), length_(std::max<int32_t>(length, 0)) {}

Mp3BlockCache::Block& Mp3BlockCache::block_at(int64_t offset) {
  const int64_t start = offset / block_bytes * block_bytes;
  Block* oldest = &blocks_[0];
  for (Block& b : blocks_) {
    if (b.start == start) {
      b.last_use = ++uses_;
      return b;
    }
    // Unused blocks keep last_use 0 and loaded ones have at least 1, so empty slots fill before
    // any block is replaced.
    if (b.last_use < oldest->last_use) oldest = &b;
  }
  Block& b = *oldest;
  b.bytes.resize(block_bytes);
  b.start = start;
  b.last_use = ++uses_;
  // With length_ 40000, the block at 32768 asks for 7232 bytes.
  const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(block_bytes, length_ - start));
  ++reader_calls_;
  const int32_t got = reader_(static_cast<int32_t>(start), b.bytes.data(), wanted);
  b.filled = std::clamp(got, 0, wanted);
  if (b.filled < wanted) length_ = start + b.filled;  // the data ends where the reader stopped
  return b;
}

bool Mp3BlockCache::read(int64_t offset, uint8_t* into, int32_t count) {
  std::memset(into, 0, static_cast<std::size_t>(std::max(count, 0)));
  if (offset < 0 || count < 0 || offset + count > length_) return false;
  int32_t done = 0;
  while (done < count) {
    const int64_t at = offset + done;
    const Block& b = block_at(at);
    const int64_t in_block = at - b.start;
    if (in_block >= b.filled) {  // the reader stopped short inside this read
      std::memset(into, 0, static_cast<std::size_t>(count));
      return false;
    }
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count - done, b.filled - in_block));
    std::memcpy(into + done, b.bytes.data() + in_block, static_cast<std::size_t>(n));
    done += n;
  }
  return true;
}

}  // namespace cadenza::engine
