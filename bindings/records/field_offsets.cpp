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

// N is deduced from the array, so a table needs no end marker; name must not be null, since strcmp
// reads it.
template <std::size_t N>
int32_t find_offset(const Field (&fields)[N], const char* name, const char* structure) {
  for (const Field& f : fields) {
    if (std::strcmp(f.name, name) == 0) return f.offset;
  }
  std::fprintf(stderr, "%s.%s not found\n", structure, name);
  return -1;
}

// start_time is reachable only by name: it fills the gap between expire and fading and has no
// accessor.
constexpr Field channel_fields[] = {
    {"chunk", 0},        {"playing", 4},      {"paused", 8},       {"samples", 12},
    {"volume", 16},      {"looping", 20},     {"tag", 24},         {"expire", 28},
    {"start_time", 32},  {"fading", 36},      {"fade_volume", 40}, {"fade_volume_reset", 44},
    {"fade_length", 48}, {"ticks_fade", 52},  {"effects", 56},
};

constexpr Field wavstream_fields[] = {
    {"rw", 0}, {"freerw", 4}, {"start", 8}, {"stop", 12}, {"cvt", 16},
};

}  // namespace

int32_t PD_CAD_CHANNEL::c_field_offset(const char* name) const {
  return find_offset(channel_fields, name, "struct _Cad_Channel");
}

int32_t PD_WAVSTREAM::c_field_offset(const char* name) const {
  return find_offset(wavstream_fields, name, "struct __anonstruct_WAVStream_42");
}

}  // namespace cadenza::bindings
