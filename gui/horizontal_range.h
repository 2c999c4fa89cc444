#pragma once
// A horizontal slider over an integer range, with a value-change action.

#include <cstdint>
#include <functional>

#include "gui/widget.h"

namespace cadenza::gui {

class HorizontalRange : public Widget {
 public:
  // A slider from `minimum` to `maximum` in steps of 1, starting at `minimum`.
  HorizontalRange(int32_t minimum, int32_t maximum);

  int32_t value() const;
  // Moves the slider (clamped to the range); runs the value-change action when the value
  // changes.
  void set_value(int32_t value);
  // `action` runs with the new value each time the value changes.
  void on_value_change(std::function<void(int32_t)> action);
  void set_minimum_width(int pixels);
};

}  // namespace cadenza::gui
