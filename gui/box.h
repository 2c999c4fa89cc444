#pragma once
// Horizontal and vertical boxes: widgets in a row or a column. An appended widget expands to
// share the free space unless it is kept from expanding. An empty box serves as a spacer.

#include "gui/widget.h"

namespace cadenza::gui {

class Box : public Widget {
 public:
  void append(Widget& widget);
  // `widget`, already appended, keeps its natural size instead of taking free space.
  void keep_from_expanding(Widget& widget);
  // The gap in pixels between neighbouring items.
  void set_spacing(int pixels);
  int spacing() const;

 protected:
  explicit Box(bool horizontal);
};

class HorizontalBox : public Box {
 public:
  HorizontalBox() : Box(true) {}
};

class VerticalBox : public Box {
 public:
  VerticalBox() : Box(false) {}
};

}  // namespace cadenza::gui
