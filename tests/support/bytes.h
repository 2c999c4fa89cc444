#pragma once
// The byte image of a file or a buffer, as the tests build and compare it.

#include <cstdint>
#include <string>
#include <vector>

namespace cadenza::test_support {

using Bytes = std::vector<uint8_t>;

inline Bytes to_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline std::string to_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace cadenza::test_support
