#include "engine/mp3_window.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace cadenza::engine {

namespace {

struct Window {
  SDL_RWops* source;
  std::shared_ptr<const Mp3Layout> layout;
  std::vector<int64_t> starts;  // the window position of each segment's first byte
  int64_t length = 0;
  int64_t position = 0;
};

Window& window_of(SDL_RWops* rw) { return *static_cast<Window*>(rw->hidden.unknown.data1); }

int window_seek(SDL_RWops* rw, int offset, int whence) {
  Window& w = window_of(rw);
  int64_t base;
  switch (whence) {
    case RW_SEEK_SET: base = 0; break;
    case RW_SEEK_CUR: base = w.position; break;
    case RW_SEEK_END: base = w.length; break;
    default: SDL_SetError("Unknown value for 'whence'"); return -1;
  }
  w.position = std::clamp<int64_t>(base + offset, 0, w.length);
  return static_cast<int>(w.position);
}

// Reads whole objects while the window holds them, as SDL's memory streams do: the bytes
// of a last partial object are copied too, and only whole objects are counted.
int window_read(SDL_RWops* rw, void* into, int size, int count) {
  Window& w = window_of(rw);
  if (size <= 0 || count <= 0) return 0;
  int64_t wanted = std::min<int64_t>(int64_t{size} * count, w.length - w.position);
  auto* out = static_cast<uint8_t*>(into);
  int64_t done = 0;
  // The segment that holds the position: the last whose start is not after it.
  std::size_t s = static_cast<std::size_t>(std::upper_bound(w.starts.begin(), w.starts.end(), w.position) -
                                           w.starts.begin()) -
                  1;
  while (done < wanted) {
    const Mp3Segment& segment = w.layout->segments[s];
    const int64_t in_segment = w.position - w.starts[s];
    const int n = static_cast<int>(std::min<int64_t>(wanted - done, segment.length - in_segment));
    if (n <= 0) {  // an empty segment
      ++s;
      continue;
    }
    const int64_t from = segment.offset + in_segment;
    if (w.source->seek(w.source, static_cast<int>(from), RW_SEEK_SET) != from) break;
    const int got = w.source->read(w.source, out + done, 1, n);
    if (got <= 0) break;
    done += got;
    w.position += got;
    if (got < n) break;  // the source ended early
    ++s;
  }
  return static_cast<int>(done / size);
}

int window_write(SDL_RWops*, const void*, int, int) {
  SDL_SetError("An MP3 window is read-only");
  return -1;
}

int window_close(SDL_RWops* rw) {
  if (rw) {
    delete &window_of(rw);
    SDL_FreeRW(rw);
  }
  return 0;
}

}  // namespace

SDL_RWops* open_mp3_window(SDL_RWops* source, std::shared_ptr<const Mp3Layout> layout) {
  std::unique_ptr<Window> state(new (std::nothrow) Window{source, std::move(layout), {}, 0, 0});
  if (!state) {
    SDL_OutOfMemory();
    return nullptr;
  }
  state->starts.reserve(state->layout->segments.size());
  for (const Mp3Segment& segment : state->layout->segments) {
    state->starts.push_back(state->length);
    state->length += segment.length;
  }
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return nullptr;
  rw->seek = window_seek;
  rw->read = window_read;
  rw->write = window_write;
  rw->close = window_close;
  rw->hidden.unknown.data1 = state.release();  // the window's close deletes it
  return rw;
}

}  // namespace cadenza::engine
