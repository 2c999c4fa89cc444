#pragma once
// Base of the toolkit's widgets: owns one reference on a native widget.

#include <memory>

namespace cadenza::gui {

class Widget {
 public:
  // The native side of a widget; defined by the toolkit's sources alone.
  struct Native;

  Widget(Widget&&) noexcept;
  Widget& operator=(Widget&&) noexcept;
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;
  virtual ~Widget();

  // The native side; only the toolkit's sources (and its tests) can look inside.
  Native& native() const { return *native_; }

 protected:
  explicit Widget(std::unique_ptr<Native> native);

 private:
  std::unique_ptr<Native> native_;
};

}  // namespace cadenza::gui
