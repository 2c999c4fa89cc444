/*
 * Wraps a GTK entry; the text lives in the entry alone, and each read or write goes straight to
 * it.
 */
#include "gui/text_field.h"

#include "gui/gtk_native.h"

namespace cadenza::gui {

TextField::TextField() : Widget(std::make_unique<Native>(gtk_entry_new())) {}

// GTK keeps ownership of the returned buffer, so the text is copied into the string here.
std::string TextField::text() const { return gtk_entry_get_text(GTK_ENTRY(gtk_widget_of(*this))); }

void TextField::set_text(const std::string& text) { gtk_entry_set_text(GTK_ENTRY(gtk_widget_of(*this)), text.c_str()); }

void TextField::disable_editing() { gtk_editable_set_editable(GTK_EDITABLE(gtk_widget_of(*this)), FALSE); }

bool TextField::is_editable() const { return gtk_editable_get_editable(GTK_EDITABLE(gtk_widget_of(*this))); }

void TextField::set_minimum_width(int pixels) { gtk_widget_set_size_request(gtk_widget_of(*this), pixels, -1); }

}  // namespace cadenza::gui
