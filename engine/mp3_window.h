#pragma once
// A stream over the frames that the scan of an MP3 found: the layout's segments of a source
// stream, presented one after the other as one stream that starts at 0. smpeg is given this
// window instead of the file, so it never sees a tag, junk, or a frame cut short.

#include <SDL.h>

#include <memory>

#include "engine/mp3_frames.h"

namespace cadenza::engine {

// A window over `layout`'s segments of `source`, made with SDL_AllocRW; null when SDL cannot
// allocate it. Seeks (RW_SEEK_SET, RW_SEEK_CUR, RW_SEEK_END) are relative to the window and
// clamped to it; a read seeks `source` to the bytes it maps to before reading them, since
// another user of `source` may have moved it; writes fail. The window keeps `layout`.
//
// smpeg reads it from its decoder thread: a read or seek calls the source's own seek and read
// entries directly, takes no lock and allocates nothing. Closing the window frees the window
// and its state only: `source` stays open and belongs to the caller, who must keep it open
// while the window is in use.
SDL_RWops* open_mp3_window(SDL_RWops* source, std::shared_ptr<const Mp3Layout> layout);

}  // namespace cadenza::engine
