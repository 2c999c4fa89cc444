#pragma once
// A label showing a fixed text.

#include <string>

#include "gui/widget.h"

namespace cadenza::gui {

class Label : public Widget {
 public:
  explicit Label(const std::string& text);
  std::string text() const;
};

}  // namespace cadenza::gui
