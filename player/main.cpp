// cadenza_demo: the Soniqa music player.

#include <cstdio>
#include <exception>

#include "player/cadenza_demo.h"

int main() {
  try {
    cadenza::player::CADENZA_DEMO application;
    application.make();
  } catch (const std::exception& e) {
    // Only start-up can fail here (no display); handlers end the process themselves.
    std::fprintf(stderr, "cadenza_demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
