// The record classes of native structures answer the sizes and alignments of the headers
// this build links, and their accessors reach the fields where those headers put them.

#include <SDL.h>
#include <smpeg.h>

#include <cstddef>
#include <cstdio>

#include "bindings/records/sdl_records.h"
#include "bindings/records/smpeg_records.h"

namespace cadenza::bindings {

namespace {

template <class Record, class C>
constexpr bool matches() {
  return Record::c_size == sizeof(C) && Record::c_alignment == alignof(C);
}

using Hidden = decltype(SDL_RWops::hidden);

static_assert(matches<SD_SDL_AUDIOSPEC, SDL_AudioSpec>());
static_assert(matches<SD_SDL_AUDIOCVT, SDL_AudioCVT>());
static_assert(matches<SD_SDL_RWOPS, SDL_RWops>());
static_assert(matches<SD_SDL_VERSION, SDL_version>());
static_assert(matches<SD_HIDDEN, Hidden>());
static_assert(matches<SD_STDIO, decltype(Hidden::stdio)>());
static_assert(matches<SD_MEM, decltype(Hidden::mem)>());
static_assert(matches<SD_UNKNOWN, decltype(Hidden::unknown)>());
static_assert(matches<SD_IOBUF, FILE>());
static_assert(matches<SD_SMPEG_INFO, SMPEG_Info>());

// The offset of a field that an accessor reaches, as the record class has it.
#define CADENZA_FIELD_AT(RECORD, C, FIELD) \
  static_assert(RECORD::offsets::FIELD == offsetof(C, FIELD), #RECORD "." #FIELD " is not where " #C " has it")

CADENZA_FIELD_AT(SD_SDL_AUDIOSPEC, SDL_AudioSpec, freq);
CADENZA_FIELD_AT(SD_SDL_AUDIOSPEC, SDL_AudioSpec, format);
CADENZA_FIELD_AT(SD_SDL_AUDIOSPEC, SDL_AudioSpec, channels);
CADENZA_FIELD_AT(SD_SDL_AUDIOSPEC, SDL_AudioSpec, samples);
CADENZA_FIELD_AT(SD_SDL_AUDIOSPEC, SDL_AudioSpec, callback);
CADENZA_FIELD_AT(SD_SDL_AUDIOSPEC, SDL_AudioSpec, userdata);

CADENZA_FIELD_AT(SD_SDL_AUDIOCVT, SDL_AudioCVT, needed);
CADENZA_FIELD_AT(SD_SDL_AUDIOCVT, SDL_AudioCVT, src_format);
CADENZA_FIELD_AT(SD_SDL_AUDIOCVT, SDL_AudioCVT, buf);
CADENZA_FIELD_AT(SD_SDL_AUDIOCVT, SDL_AudioCVT, len);
CADENZA_FIELD_AT(SD_SDL_AUDIOCVT, SDL_AudioCVT, len_cvt);
CADENZA_FIELD_AT(SD_SDL_AUDIOCVT, SDL_AudioCVT, len_mult);
CADENZA_FIELD_AT(SD_SDL_AUDIOCVT, SDL_AudioCVT, len_ratio);

CADENZA_FIELD_AT(SD_SDL_RWOPS, SDL_RWops, seek);
CADENZA_FIELD_AT(SD_SDL_RWOPS, SDL_RWops, read);
CADENZA_FIELD_AT(SD_SDL_RWOPS, SDL_RWops, close);

CADENZA_FIELD_AT(SD_SMPEG_INFO, SMPEG_Info, has_audio);

#undef CADENZA_FIELD_AT

// The fields' widths, which the accessors read and write.
static_assert(sizeof(SDL_AudioSpec::format) == sizeof(uint16_t) && sizeof(SDL_AudioSpec::channels) == sizeof(uint8_t) &&
              sizeof(SDL_AudioSpec::samples) == sizeof(uint16_t) &&
              sizeof(SDL_AudioCVT::src_format) == sizeof(uint16_t) &&
              sizeof(SDL_AudioCVT::len_ratio) == sizeof(double));

}  // namespace

}  // namespace cadenza::bindings
