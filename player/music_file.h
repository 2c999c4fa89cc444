#pragma once
// MUSIC_FILE: the player's handle on one loaded music file. Made with a file name, it loads
// the file through the engine; it gives the short name that the window shows; and when the
// last reference to it goes it releases the music it loaded.

#include <string>

#include "engine/engine_types.h"
#include "engine/music.h"
#include "runtime/object.h"

namespace cadenza::player {

class MUSIC_FILE : public runtime::Object, public engine::P_MUSIC_STATIC {
 public:
  // make: loads `name`; music() is null when the file did not load (the engine's error text
  // then says why).
  explicit MUSIC_FILE(const std::string& name);

  // The engine's music handle, owned by this object; null when loading failed.
  const runtime::Ref<engine::MusicPtr>& music() const { return music_; }
  // The file name given to make.
  const std::string& file() const { return file_; }
  // The name after its last '/' or '\\': the whole name when it has neither, empty when it
  // ends with one.
  std::string short_name() const;

 protected:
  // Releases the loaded music. Runs once, when the last reference goes.
  void dispose() noexcept override;

 private:
  runtime::Ref<engine::MusicPtr> music_;
  std::string file_;
};

}  // namespace cadenza::player
