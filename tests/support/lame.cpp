/*
 * Quotes both paths into a shell command for lame and waits for it; only exit status 0 counts as
 * success.
 */
#include "tests/support/lame.h"

#include <cstdlib>

namespace cadenza::test_support {

bool encode_mp3(const std::string& wave, const std::string& mp3, int kbps) {
  const std::string command = std::string(CADENZA_LAME) + " --quiet -b " + std::to_string(kbps) + " '" + wave + "' '" +
                              mp3 + "'";
  return std::system(command.c_str()) == 0;
}

}  // namespace cadenza::test_support
