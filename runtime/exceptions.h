#pragma once
// The system's exceptions and its fatal-error path.

#include <stdexcept>
#include <string>
#include <string_view>

namespace cadenza::runtime {

// The general exception: carries the message text of a refusal or a misuse.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

// Raised for a missing object where one is required (a call on a null reference).
class NullReferenceException : public Exception {
 public:
  NullReferenceException() : Exception("Call on Void target.") {}
};

// Raised when a multi-branch instruction meets a value that no branch matches.
class UnmatchedBranchException : public Exception {
 public:
  UnmatchedBranchException() : Exception("Unmatched inspect value.") {}
};

// Prints the message on standard error and ends the process with status 1.
[[noreturn]] void fatal(std::string_view message) noexcept;

// The reference itself, or a NullReferenceException when it is null.
template <class R>
const R& non_null(const R& ref) {
  if (!ref) throw NullReferenceException();
  return ref;
}

}  // namespace cadenza::runtime
