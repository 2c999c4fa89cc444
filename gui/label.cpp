/*
 * Wraps a GTK label; the text is taken literally, so markup characters show as typed.
 */
#include "gui/label.h"

#include "gui/gtk_native.h"

namespace cadenza::gui {

Label::Label(const std::string& text) : Widget(std::make_unique<Native>(gtk_label_new(text.c_str()))) {}

std::string Label::text() const { return gtk_label_get_text(GTK_LABEL(gtk_widget_of(*this))); }

}  // namespace cadenza::gui
