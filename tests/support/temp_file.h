#pragma once
// Files the tests write. Every name lies in one folder under /tmp that belongs to this
// process, so that names never clash between test processes run side by side, and the
// player's file chooser, which lists the folder of the file it is given, reads only a few
// entries. The folder and what is left in it go when the process ends.

#include <string>

#include "tests/support/bytes.h"

namespace cadenza::test_support {

// A path in the process's folder, unique to this call, ending in `name`. Whatever is made
// there, file or folder, goes when the process ends.
std::string temp_path(const std::string& name);

// Writes (replaces) the file; throws std::runtime_error when it cannot.
void write_file(const std::string& path, const Bytes& bytes);
void write_file(const std::string& path, const std::string& bytes);
Bytes read_file(const std::string& path);

// A file at a fresh temp_path, removed when the object goes.
class TempFile {
 public:
  // Only the name: nothing is written until write, or until a program is given the path.
  explicit TempFile(const std::string& name);
  TempFile(const std::string& name, const Bytes& bytes);
  TempFile(const std::string& name, const std::string& bytes);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }
  // The name after the folder.
  std::string name() const;
  void write(const Bytes& bytes) const { write_file(path_, bytes); }
  void write(const std::string& bytes) const { write_file(path_, bytes); }

 private:
  std::string path_;
};

}  // namespace cadenza::test_support
