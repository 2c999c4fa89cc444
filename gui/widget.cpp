/*
 * Holds the members that need Native as a complete type, which widget.h only declares, and the
 * guard around handlers called from GTK.
 */
#include "gui/widget.h"

#include "gui/gtk_native.h"
#include "runtime/exceptions.h"

namespace cadenza::gui {

Widget::Widget(std::unique_ptr<Native> native) : native_(std::move(native)) {}
Widget::Widget(Widget&&) noexcept = default;
Widget& Widget::operator=(Widget&&) noexcept = default;
Widget::~Widget() = default;

// noexcept backs the catch clauses: an exception thrown while reporting terminates the process
// instead of reaching GTK.
void detail::run_guarded(const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    runtime::fatal(std::string("Exception in a GUI event handler: ") + e.what());
  } catch (...) {
    runtime::fatal("Exception in a GUI event handler.");
  }
}

}  // namespace cadenza::gui
