/*
 * Hands out unique paths in a per-process folder and reads and writes whole files there. The first
 * call of temp_path makes the folder, and the static object's destructor removes it at normal
 * exit. TempFile builds on temp_path and removes its own file sooner.
 */
#include "tests/support/temp_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace cadenza::test_support {

namespace {

// The process's folder. Only the process that made it removes it: a child that a test
// forks and that ends through exit() leaves its parent's files alone.
class ProcessFolder {
 public:
  ProcessFolder() : owner_(getpid()), path_("/tmp/cadenza_tests_" + std::to_string(owner_)) {
    // A folder left by an earlier process with the same id is accepted as it is.
    if (mkdir(path_.c_str(), 0700) != 0 && errno != EEXIST) throw std::runtime_error("cannot make " + path_);
  }
  ~ProcessFolder() {
    if (getpid() != owner_) return;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  // Must stay declared before path_, whose initializer reads it.
  pid_t owner_;
  std::string path_;
};

void write_bytes(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // A failed open also leaves the stream in a failed state, so this one check covers opening and
  // writing.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::string temp_path(const std::string& name) {
  static ProcessFolder folder;
  static std::atomic<int> counter{0};
  return folder.path() + "/" + std::to_string(counter++) + "_" + name;
}

void write_file(const std::string& path, const Bytes& bytes) { write_bytes(path, bytes.data(), bytes.size()); }
void write_file(const std::string& path, const std::string& bytes) { write_bytes(path, bytes.data(), bytes.size()); }

// A file that cannot be opened reads as empty, with no error.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempFile::TempFile(const std::string& name) : path_(temp_path(name)) {}

// Delegating means the object counts as constructed before write runs, so if write throws, the
// destructor still removes a partly written file.
TempFile::TempFile(const std::string& name, const Bytes& bytes) : TempFile(name) { write(bytes); }

TempFile::TempFile(const std::string& name, const std::string& bytes) : TempFile(name) { write(bytes); }

// The result is ignored, since the file may never have been written.
TempFile::~TempFile() { std::remove(path_.c_str()); }

std::string TempFile::name() const { return path_.substr(path_.find_last_of('/') + 1); }

}  // namespace cadenza::test_support
