/*
 * Builds WAVE and AIFF images from the inside out: integers become bytes, bodies get an identifier
 * and a length in front, and riff_wave or form puts the outer header before the joined chunks.
 * Lengths come from the strings themselves, except in the claiming variants, which write the
 * number they are given. The overloads on Bytes convert their samples to text and back around the
 * string versions, which hold the layout.
 */
#include "tests/support/audio_files.h"

#include "tests/support/signals.h"

namespace cadenza::test_support {

// The braces list two characters, so a zero byte is kept and does not end the string.
std::string le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string le32(uint32_t v) { return le16(uint16_t(v & 0xFFFF)) + le16(uint16_t(v >> 16)); }
std::string be16(uint16_t v) { return {char(v >> 8), char(v & 0xFF)}; }
std::string be32(uint32_t v) { return be16(uint16_t(v >> 16)) + be16(uint16_t(v & 0xFFFF)); }

std::string riff_chunk_claiming(const std::string& id, uint32_t length, const std::string& body) {
  return id + le32(length) + body;
}
std::string riff_chunk(const std::string& id, const std::string& body) {
  return riff_chunk_claiming(id, uint32_t(body.size()), body);
}

std::string riff_chunk_padded(const std::string& id, const std::string& body) {
  // The pad byte is not counted in the length field: a 3-byte body gets one zero after it but
  // still says 3.
  return riff_chunk(id, body) + std::string(body.size() % 2, '\0');
}

std::string format_body(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz the byte rate is 176400.
  const uint16_t block = uint16_t(channels * (bits / 8));
  return le16(tag) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) + le16(bits);
}

std::string riff_wave(const std::string& chunks) {
  // The 4 counts the "WAVE" mark; the eight bytes before it are left out.
  return "RIFF" + le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

std::string wave_file(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& samples) {
  return riff_wave(riff_chunk("fmt ", format_body(1, channels, rate, bits)) + riff_chunk("data", samples));
}

Bytes wave_file(int channels, int rate, int bits, const Bytes& samples) {
  return to_bytes(wave_file(uint16_t(channels), uint32_t(rate), uint16_t(bits), to_text(samples)));
}

std::string aiff_chunk_claiming(const std::string& id, uint32_t length, const std::string& body) {
  return id + be32(length) + body;
}
std::string aiff_chunk(const std::string& id, const std::string& body) {
  return aiff_chunk_claiming(id, uint32_t(body.size()), body);
}

std::string extended_rate(uint32_t rate) {
  // Zero has no set bit, so the loop below would never end.
  if (rate == 0) return std::string(10, '\0');
  int exponent = 31;
  uint64_t mantissa = rate;
  // Shifts until bit 31 is set and lowers the exponent each time: 44100 takes 16 shifts, which
  // leaves exponent 15 and a biased 0x400E.
  while (!(mantissa & 0x80000000u)) {
    mantissa <<= 1;
    --exponent;
  }
  // Brings the leading one to bit 63, since this format stores it explicitly.
  mantissa <<= 32;
  const uint16_t biased = uint16_t(0x3FFF + exponent);
  return be16(biased) + be32(uint32_t(mantissa >> 32)) + be32(uint32_t(mantissa));
}

std::string comm_body(uint16_t channels, uint32_t frames, uint16_t bits, const std::string& rate) {
  return be16(channels) + be32(frames) + be16(bits) + rate;
}

std::string ssnd_body(const std::string& samples, uint32_t offset) {
  return be32(offset) + be32(0) + std::string(offset, '\0') + samples;
}

std::string form(const std::string& chunks, const std::string& type) {
  return "FORM" + be32(uint32_t(4 + chunks.size())) + type + chunks;
}

std::string aiff_file(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& samples) {
  // Needs at least one channel and 8 bits, or it divides by zero. An incomplete last frame is not
  // counted: 10 bytes of 16-bit stereo give 2.
  const uint32_t frames = uint32_t(samples.size() / (channels * (bits / 8)));
  return form(aiff_chunk("COMM", comm_body(channels, frames, bits, extended_rate(rate))) +
              aiff_chunk("SSND", ssnd_body(samples)));
}

Bytes aiff_file(int channels, int rate, int bits, const Bytes& samples) {
  return to_bytes(aiff_file(uint16_t(channels), uint32_t(rate), uint16_t(bits), to_text(samples)));
}

Bytes tone_wave(int seconds, int channels, int rate, int bits, double hz) {
  const int frames = seconds * rate;
  return wave_file(channels, rate, bits,
                   bits == 8 ? sine_u8(frames, channels, rate, hz, 100) : sine_s16(frames, channels, rate, hz, 12000));
}

}  // namespace cadenza::test_support
