// Field offsets by name of the two records the engine reaches fields of by name.

#include <cstdio>
#include <cstring>
#include <iterator>

#include "bindings/records/engine_records.h"

namespace cadenza::bindings {

namespace {

// Both lookups share one linear search by exact name over a constant table per record, so the
// record's own memory is never read. The tables repeat the offsets of engine_records.h, and a
// field moved there must be moved here too.
struct Field {
  const char* name;
  int32_t offset;
};

template <std::size_t N>
int32_t find_offset(const Field (&fields)[N], const char* name, const char* structure) {
  for (const Field& f : fields) {
    if (std::strcmp(f.name, name) == 0) return f.offset;
  }
  std::fprintf(stderr, "%s.%s not found\n", structure, name);
  return -1;
}

// A row of a table: the field's name and its offset as the record class has it.
#define CADENZA_FIELD(RECORD, FIELD) \
  Field { #FIELD, RECORD::offsets::FIELD }

constexpr Field channel_fields[] = {
    CADENZA_FIELD(PD_CAD_CHANNEL, chunk),       CADENZA_FIELD(PD_CAD_CHANNEL, playing),
    CADENZA_FIELD(PD_CAD_CHANNEL, paused),      CADENZA_FIELD(PD_CAD_CHANNEL, samples),
    CADENZA_FIELD(PD_CAD_CHANNEL, volume),      CADENZA_FIELD(PD_CAD_CHANNEL, looping),
    CADENZA_FIELD(PD_CAD_CHANNEL, tag),         CADENZA_FIELD(PD_CAD_CHANNEL, expire),
    CADENZA_FIELD(PD_CAD_CHANNEL, start_time),  CADENZA_FIELD(PD_CAD_CHANNEL, fading),
    CADENZA_FIELD(PD_CAD_CHANNEL, fade_volume), CADENZA_FIELD(PD_CAD_CHANNEL, fade_volume_reset),
    CADENZA_FIELD(PD_CAD_CHANNEL, fade_length), CADENZA_FIELD(PD_CAD_CHANNEL, ticks_fade),
    CADENZA_FIELD(PD_CAD_CHANNEL, effects),
};

constexpr Field wavstream_fields[] = {
    CADENZA_FIELD(PD_WAVSTREAM, rw),   CADENZA_FIELD(PD_WAVSTREAM, freerw), CADENZA_FIELD(PD_WAVSTREAM, start),
    CADENZA_FIELD(PD_WAVSTREAM, stop), CADENZA_FIELD(PD_WAVSTREAM, cvt),
};

#undef CADENZA_FIELD

// Rows in layout order, each inside its record.
template <std::size_t N>
constexpr bool in_layout_order(const Field (&fields)[N], int32_t record_size) {
  for (std::size_t i = 1; i < N; ++i) {
    if (fields[i].offset <= fields[i - 1].offset) return false;
  }
  return fields[0].offset == 0 && fields[N - 1].offset < record_size;
}

// Every field of the channel is four bytes wide, so its table names each one.
static_assert(in_layout_order(channel_fields, PD_CAD_CHANNEL::c_size) &&
              std::size(channel_fields) == PD_CAD_CHANNEL::c_size / 4);
static_assert(in_layout_order(wavstream_fields, PD_WAVSTREAM::c_size));

}  // namespace

int32_t PD_CAD_CHANNEL::c_field_offset(const char* name) const {
  return find_offset(channel_fields, name, "struct _Cad_Channel");
}

int32_t PD_WAVSTREAM::c_field_offset(const char* name) const {
  return find_offset(wavstream_fields, name, "struct __anonstruct_WAVStream_42");
}

}  // namespace cadenza::bindings
