#pragma once
// A run of header bytes taken from a byte stream in one checked read. The bytes are zeroed
// before each read, and the read says whether the stream delivered all of them, so no field
// ever holds a value that a read at the end of the stream did not deliver.

#include <cstdint>

#include "engine/engine_types.h"
#include "interop/basic_pointers.h"

namespace cadenza::engine {

class HeaderFields {
 public:
  explicit HeaderFields(int32_t size);

  // Reads the next `size` bytes; false, with every byte 0, when the stream ends first.
  bool read_from(const Ref<RwopsPtr>& rw);

  uint16_t be16(int32_t at) const;
  uint32_t be32(int32_t at) const;
  uint32_t le32(int32_t at) const;
  // The bytes from `at` on.
  Ref<interop::NX_NATURAL_8_POINTER> bytes_at(int32_t at) const { return bytes_->plus(at); }

 private:
  uint8_t byte(int32_t at) const { return bytes_->i_th(at); }

  int32_t size_;
  Ref<interop::NX_NATURAL_8_ARRAY> bytes_;
};

}  // namespace cadenza::engine
