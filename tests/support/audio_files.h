#pragma once
// WAVE and AIFF files built as bytes in code: the canonical layouts, and the chunk and
// field helpers to build odd ones.

#include <cstdint>
#include <string>

#include "tests/support/bytes.h"

namespace cadenza::test_support {

std::string le16(uint16_t v);
std::string le32(uint32_t v);
std::string be16(uint16_t v);
std::string be32(uint32_t v);

// A RIFF chunk: identifier, little-endian body length, body (no pad byte).
std::string riff_chunk(const std::string& id, const std::string& body);
// The same, followed by the zero pad byte that RIFF puts after a body of odd length.
std::string riff_chunk_padded(const std::string& id, const std::string& body);
// A chunk whose length field says `length`, whatever the body holds.
std::string riff_chunk_claiming(const std::string& id, uint32_t length, const std::string& body);
// The 16-byte body of a "fmt " chunk.
std::string format_body(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits);
// "RIFF" <length> "WAVE" followed by the chunks.
std::string riff_wave(const std::string& chunks);
// A canonical PCM WAVE: 44-byte header ("fmt " then "data"), then the samples.
std::string wave_file(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& samples);
Bytes wave_file(int channels, int rate, int bits, const Bytes& samples);

// An AIFF chunk: identifier, big-endian body length, body.
std::string aiff_chunk(const std::string& id, const std::string& body);
std::string aiff_chunk_claiming(const std::string& id, uint32_t length, const std::string& body);
// The 80-bit big-endian extended real of a whole rate.
std::string extended_rate(uint32_t rate);
std::string comm_body(uint16_t channels, uint32_t frames, uint16_t bits, const std::string& rate);
std::string ssnd_body(const std::string& samples, uint32_t offset = 0);
// "FORM" <length> <form type> followed by the chunks.
std::string form(const std::string& chunks, const std::string& type = "AIFF");
// An AIFF with COMM (80-bit rate) then SSND (offset and block 0).
std::string aiff_file(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& samples);
Bytes aiff_file(int channels, int rate, int bits, const Bytes& samples);

// `seconds` of a sine tone of `hz` as a PCM WAVE: 16-bit signed at amplitude 12000, or
// 8-bit unsigned at amplitude 100 around 128, the same on every channel.
Bytes tone_wave(int seconds, int channels, int rate, int bits, double hz = 440.0);

}  // namespace cadenza::test_support
