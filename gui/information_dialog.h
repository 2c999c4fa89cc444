#pragma once
// An information dialog: a text and an OK button, shown modal to a window.

#include <string>

#include "gui/widget.h"

namespace cadenza::gui {

class Window;

class InformationDialog : public Widget {
 public:
  explicit InformationDialog(const std::string& text);

  std::string title() const;
  void set_title(const std::string& title);
  // Shows the dialog in front of `owner`, which takes no input meanwhile; returns when the
  // user closes the dialog, which is then destroyed.
  void show_modal(Window& owner);
};

}  // namespace cadenza::gui
