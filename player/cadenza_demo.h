#pragma once
// CADENZA_DEMO: the program's root, the GUI application of the player.

#include "gui/application.h"

namespace cadenza::player {

class CADENZA_DEMO : public gui::Application {
 public:
  // make: the toolkit's application is set up by the base; this creates the window, shows it
  // and runs the event loop until the window's close request destroys the application. The
  // window, and with it the loaded music file, goes before make returns.
  void make();
};

}  // namespace cadenza::player
