#pragma once
// A horizontal line between items of a vertical box.

#include "gui/widget.h"

namespace cadenza::gui {

class HorizontalSeparator : public Widget {
 public:
  HorizontalSeparator();
};

}  // namespace cadenza::gui
