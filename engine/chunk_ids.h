#pragma once
// Chunk identifiers of WAVE and AIFF files. An identifier is compared as its four bytes as
// they stand in the file, read as one little-endian 32-bit word.

#include <cstdint>

namespace cadenza::engine {

constexpr uint32_t chunk_id(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[3])) << 24;
}

}  // namespace cadenza::engine
