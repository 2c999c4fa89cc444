/*
 * Takes a fixed-size block from a stream, then builds integers from its single bytes, so the
 * host's byte order doesn't matter.
 */
#include "engine/header_fields.h"

#include <cstring>

#include "engine/byte_stream.h"

namespace cadenza::engine {

HeaderFields::HeaderFields(int32_t size)
    : size_(size), bytes_(interop::array_of_size<interop::NX_NATURAL_8_ARRAY>(size)) {}

bool HeaderFields::read_from(const Ref<RwopsPtr>& rw) {
  std::memset(bytes_->c_pointer(), 0, static_cast<std::size_t>(size_));
  if (stream_read(rw, bytes_, size_, 1) == 1) return true;
  // A partial read counts as 0 whole objects, yet may already have stored some leading bytes.
  std::memset(bytes_->c_pointer(), 0, static_cast<std::size_t>(size_));
  return false;
}

uint16_t HeaderFields::be16(int32_t at) const { return static_cast<uint16_t>(byte(at) << 8 | byte(at + 1)); }

uint32_t HeaderFields::be32(int32_t at) const { return static_cast<uint32_t>(be16(at)) << 16 | be16(at + 2); }

uint32_t HeaderFields::le32(int32_t at) const {
  // Each byte is widened first, since 0x80 or more shifted left by 24 would not fit an int.
  return static_cast<uint32_t>(byte(at)) | static_cast<uint32_t>(byte(at + 1)) << 8 |
         static_cast<uint32_t>(byte(at + 2)) << 16 | static_cast<uint32_t>(byte(at + 3)) << 24;
}

}  // namespace cadenza::engine
