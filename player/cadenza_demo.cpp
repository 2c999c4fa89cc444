#include "player/cadenza_demo.h"

#include <memory>

#include "player/demo_window.h"

namespace cadenza::player {

void CADENZA_DEMO::make() {
  auto window = std::make_unique<DEMO_WINDOW>();
  window->show();
  launch();
  // Here the window drops its music file, whose music is released: its byte stream closed
  // and its record freed before the process exits.
}

}  // namespace cadenza::player
