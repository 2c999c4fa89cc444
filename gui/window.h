#pragma once
// A titled top-level window with one content widget and a close request.

#include <functional>
#include <string>

#include "gui/widget.h"

namespace cadenza::gui {

class Window : public Widget {
 public:
  // The native window is destroyed, at the latest, with this object.
  explicit Window(const std::string& title);

  std::string title() const;
  // Puts `content` into the window, in place of any earlier content.
  void set_content(Widget& content);
  // Shows the window and everything in it.
  void show();
  // `action` runs when the user asks to close the window (the title bar's close button). The
  // window stays open unless the action destroys it.
  void on_close_request(std::function<void()> action);
  // Destroys the native window and its widget tree. Idempotent.
  void destroy();
  bool is_destroyed() const;
};

}  // namespace cadenza::gui
