#pragma once
// A one-line text field, which can be made read-only.

#include <string>

#include "gui/widget.h"

namespace cadenza::gui {

class TextField : public Widget {
 public:
  TextField();

  std::string text() const;
  void set_text(const std::string& text);
  // The user can no longer change the text; the program still can.
  void disable_editing();
  bool is_editable() const;
  void set_minimum_width(int pixels);
};

}  // namespace cadenza::gui
