#include "player/music_file.h"

#include <exception>

#include "interop/nx_utilities.h"
#include "runtime/exceptions.h"

namespace cadenza::player {

MUSIC_FILE::MUSIC_FILE(const std::string& name) : file_(name) {
  // The engine keeps the name's native copy for the run: interned strings are never freed.
  music_ = load_music_file(c_string_literal(name));
  if (music_ && music_->is_null()) music_ = nullptr;
}

std::string MUSIC_FILE::short_name() const {
  const std::string::size_type separator = file_.find_last_of("/\\");
  return separator == std::string::npos ? file_ : file_.substr(separator + 1);
}

void MUSIC_FILE::dispose() noexcept {
  if (!music_) return;
  try {
    release_music(music_);
  } catch (const std::exception& e) {
    runtime::fatal(std::string("Releasing a music failed: ") + e.what());
  }
  music_ = nullptr;
}

}  // namespace cadenza::player
