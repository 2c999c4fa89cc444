#pragma once
// Running a dialog modal to a window (shared by the toolkit's dialogs).

#include <gtk/gtk.h>

#include "gui/gtk_native.h"

namespace cadenza::gui {

class Window;

// Shows `dialog` modal to `owner` and runs a nested event loop until the user answers it;
// answers the response.
int run_modal(Widget::Native& dialog, Window& owner);

}  // namespace cadenza::gui
