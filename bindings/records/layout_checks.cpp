// The record classes of native structures answer the sizes and alignments of the headers
// this build links.

#include <SDL.h>
#include <smpeg.h>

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

}  // namespace

}  // namespace cadenza::bindings
