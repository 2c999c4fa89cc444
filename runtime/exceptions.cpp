/*
 * Prints a message and ends the process through std::_Exit, which runs no destructors or atexit
 * handlers.
 */
#include "runtime/exceptions.h"

#include <cstdio>
#include <cstdlib>

namespace cadenza::runtime {

void fatal(std::string_view message) noexcept {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace cadenza::runtime
