#pragma once
// Record classes of the engine's own structures.

#include <string>

#include "bindings/record.h"

namespace cadenza::bindings {

// The engine's music record.
CADENZA_RECORD(PD_CAD_MUSIC, 24, 4)
};

// The music record's decoder union.
CADENZA_RECORD(PD_DATA, 4, 4, RecordKind::union_)
};

// struct _Cad_Channel: one mixing channel.
CADENZA_RECORD(PD_CAD_CHANNEL, 60, 4)
  // Byte offset of the named field, or -1 with a line on standard error.
  int32_t field_offset(const std::string& name) const { return c_field_offset(name.c_str()); }
  int32_t c_field_offset(const char* name) const;
};

// A sample chunk.
CADENZA_RECORD(PD_CAD_CHUNK, 16, 4)
};

// A node of an effect list.
CADENZA_RECORD(PD_CAD_EFFECTINFO, 16, 4)
};

// A streamed WAV or AIFF file; it embeds an SDL_AudioCVT at 16.
CADENZA_RECORD(PD_WAVSTREAM, 104, 8)
  // Byte offset of the named field, or -1 with a line on standard error.
  int32_t field_offset(const std::string& name) const { return c_field_offset(name.c_str()); }
  int32_t c_field_offset(const char* name) const;
};

// The body of a WAVE "fmt " chunk.
CADENZA_RECORD(PD_WAVEFMT, 16, 4)
};

// A RIFF chunk as read into memory.
CADENZA_RECORD(PD_CHUNK, 12, 4)
};

// The MP3 decoder entry table.
CADENZA_RECORD(PD_SMPEG_LOADER, 56, 4)
};

// The VOC loader's state; only ever sized.
CADENZA_RECORD(PD_VOCSTUFF, 36, 4)
};

// The positional effect's arguments; only ever sized.
CADENZA_RECORD(PD_EFF_POSITIONARGS, 48, 4)
};

}  // namespace cadenza::bindings
