#pragma once
// Random access to the bytes of an MP3 through a few cached blocks, so that a scan that looks
// a few frames ahead of where it stands calls the reader about once per block of the data.
// The reader may be slow (a foreign call per read); it may also give fewer bytes than asked
// before the length it was said to have, and the data then ends where the reader stopped.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace cadenza::engine {

// Reads up to `count` bytes at `offset` into `into`; returns the bytes read (fewer, or 0, at the end).
using Mp3Reader = std::function<int32_t(int32_t offset, uint8_t* into, int32_t count)>;

class Mp3BlockCache {
 public:
  static constexpr int32_t block_bytes = 32 * 1024;

  Mp3BlockCache(Mp3Reader reader, int32_t length);

  // The data's length: as given, or less once the reader stopped short of it.
  int64_t length() const { return length_; }
  // Copies `count` bytes at `offset` to `into`; false (and `into` zeroed) when they are not all there.
  bool read(int64_t offset, uint8_t* into, int32_t count);
  int32_t reader_calls() const { return reader_calls_; }

 private:
  struct Block {
    int64_t start = -1;
    int32_t filled = 0;
    uint64_t last_use = 0;
    std::vector<uint8_t> bytes;
  };
  // The cached block that holds `offset`, read in when none does (the least recently used goes).
  Block& block_at(int64_t offset);

  Mp3Reader reader_;
  int64_t length_;
  std::array<Block, 4> blocks_;
  uint64_t uses_ = 0;
  int32_t reader_calls_ = 0;
};

}  // namespace cadenza::engine
