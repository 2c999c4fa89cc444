#pragma once
// Record classes of the structures that SDL 1.2 and the C library declare, with the sizes
// and alignments of the headers this build links (checked in layout_checks.cpp).

#include "bindings/record.h"

namespace cadenza::bindings {

// clang-format does not see that CADENZA_RECORD opens a class body.
// clang-format off
// SDL_AudioSpec: an audio format request and answer.
CADENZA_RECORD(SD_SDL_AUDIOSPEC, 24, 4)
  struct offsets {
    static constexpr int32_t freq = 0, format = 4, channels = 6, samples = 8, callback = 16, userdata = 20;
  };

  int32_t freq() const { return scalar<int32_t>(offsets::freq); }
  void set_freq(int32_t v) { set_scalar<int32_t>(offsets::freq, v); }
  // An SDL format code such as AUDIO_S16LSB (signed 16-bit little-endian).
  uint16_t format() const { return scalar<uint16_t>(offsets::format); }
  void set_format(int32_t v) { set_scalar<uint16_t>(offsets::format, v); }
  uint8_t channels() const { return scalar<uint8_t>(offsets::channels); }
  void set_channels(int32_t v) { set_scalar<uint8_t>(offsets::channels, v); }
  // The buffer size in sample frames.
  uint16_t samples() const { return scalar<uint16_t>(offsets::samples); }
  void set_samples(int32_t v) { set_scalar<uint16_t>(offsets::samples, v); }
  // The audio callback: (user data, stream, length as signed 32-bit), no result.
  Ref<NX_ROUTINE> callback() const { return address_object<NX_ROUTINE>(offsets::callback); }
  void set_callback(const Ref<NX_ROUTINE>& f) { set_address(offsets::callback, f); }
  Ref<NX_VOID_POINTER> userdata() const { return address_object<NX_VOID_POINTER>(offsets::userdata); }
  void set_userdata(const Ref<NX_POINTER>& p) { set_address(offsets::userdata, p); }
};

// SDL_AudioCVT: an audio conversion. Its doubles are 4-aligned inside a structure here.
CADENZA_RECORD(SD_SDL_AUDIOCVT, 84, 4)
  struct offsets {
    static constexpr int32_t needed = 0, src_format = 4, buf = 16, len = 20, len_cvt = 24, len_mult = 28,
                             len_ratio = 32;
  };

  // Non-zero when a conversion is needed.
  int32_t needed() const { return scalar<int32_t>(offsets::needed); }
  uint16_t src_format() const { return scalar<uint16_t>(offsets::src_format); }
  // The buffer that holds the source data and receives the converted data.
  Ref<NX_NATURAL_8_POINTER> buf() const { return address_object<NX_NATURAL_8_POINTER>(offsets::buf); }
  void set_buf(const Ref<NX_POINTER>& p) { set_address(offsets::buf, p); }
  // Bytes of source data in buf.
  int32_t len() const { return scalar<int32_t>(offsets::len); }
  void set_len(int32_t v) { set_scalar<int32_t>(offsets::len, v); }
  // Bytes of converted data.
  int32_t len_cvt() const { return scalar<int32_t>(offsets::len_cvt); }
  // buf must hold len times len_mult bytes.
  int32_t len_mult() const { return scalar<int32_t>(offsets::len_mult); }
  // Converted length over source length.
  double len_ratio() const { return scalar<double>(offsets::len_ratio); }
};

// SDL_RWops: a byte stream with its read, seek, write and close entries. Each entry is
// called with the stream's own address first.
CADENZA_RECORD(SD_SDL_RWOPS, 32, 4)
  struct offsets {
    static constexpr int32_t seek = 0, read = 4, close = 12;
  };

  // (stream, offset, whence) -> the new position.
  Ref<NX_ROUTINE> seek() const { return address_object<NX_ROUTINE>(offsets::seek); }
  // (stream, destination, size, count) -> objects read.
  Ref<NX_ROUTINE> read() const { return address_object<NX_ROUTINE>(offsets::read); }
  // (stream) -> status; frees the stream record.
  Ref<NX_ROUTINE> close() const { return address_object<NX_ROUTINE>(offsets::close); }
};

// SDL_version.
CADENZA_RECORD(SD_SDL_VERSION, 3, 1)
};

// The `hidden` union inside SDL_RWops (no Windows member on this target).
CADENZA_RECORD(SD_HIDDEN, 12, 4, RecordKind::union_)
};

// The Windows stream member of `hidden`; no counterpart on this target.
CADENZA_RECORD(SD_WIN32IO, 20, 4)
};

// The `stdio` member of `hidden`.
CADENZA_RECORD(SD_STDIO, 8, 4)
};

// The `mem` member of `hidden`.
CADENZA_RECORD(SD_MEM, 12, 4)
};

// The `unknown` member of `hidden`.
CADENZA_RECORD(SD_UNKNOWN, 4, 4)
};

// The `buffer` member of the Windows stream; no counterpart on this target.
CADENZA_RECORD(SD_BUFFER, 12, 4)
};

// The C library's stream record, FILE.
CADENZA_RECORD(SD_IOBUF, 148, 4)
};
// clang-format on

}  // namespace cadenza::bindings
