/*
 * Wraps GTK's horizontal separator, a plain line that needs no further setup.
 */
#include "gui/separator.h"

#include "gui/gtk_native.h"

namespace cadenza::gui {

HorizontalSeparator::HorizontalSeparator()
    : Widget(std::make_unique<Native>(gtk_separator_new(GTK_ORIENTATION_HORIZONTAL))) {}

}  // namespace cadenza::gui
