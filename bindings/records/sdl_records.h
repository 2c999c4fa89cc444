#pragma once
// Record classes of the structures that SDL 1.2 and the C library declare, with the sizes
// and alignments of the headers this build links (checked in layout_checks.cpp).

#include "bindings/record.h"

namespace cadenza::bindings {

// SDL_AudioSpec: an audio format request and answer.
CADENZA_RECORD(SD_SDL_AUDIOSPEC, 24, 4)
};

// SDL_AudioCVT: an audio conversion. Its doubles are 4-aligned inside a structure here.
CADENZA_RECORD(SD_SDL_AUDIOCVT, 84, 4)
};

// SDL_RWops: a byte stream with its read, seek, write and close entries.
CADENZA_RECORD(SD_SDL_RWOPS, 32, 4)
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

}  // namespace cadenza::bindings
