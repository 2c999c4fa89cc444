#pragma once
// A push button with a text, a select action and a sensitivity.

#include <functional>
#include <string>

#include "gui/widget.h"

namespace cadenza::gui {

class Button : public Widget {
 public:
  // `select` runs each time the button is pressed; it lives as long as the native button.
  Button(const std::string& text, std::function<void()> select);

  std::string text() const;
  void set_text(const std::string& text);
  // An insensitive button is shown disabled and cannot be pressed.
  void set_sensitive(bool sensitive);
  bool is_sensitive() const;
};

}  // namespace cadenza::gui
