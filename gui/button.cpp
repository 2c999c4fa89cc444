/*
 * Wraps a GtkButton whose clicked signal runs a stored action; text and sensitivity live in the
 * native widget alone, so there is no second copy to keep in step.
 */
#include "gui/button.h"

#include "gui/gtk_native.h"

namespace cadenza::gui {

namespace {

using SelectAction = std::function<void()>;

// The cast is unchecked: data must point to the SelectAction type that the constructor hands to
// connect_handler.
void selected(GtkButton*, gpointer data) { detail::run_guarded(*static_cast<SelectAction*>(data)); }

}  // namespace

Button::Button(const std::string& text, std::function<void()> select)
    : Widget(std::make_unique<Native>(gtk_button_new_with_label(text.c_str()))) {
  connect_handler(gtk_widget_of(*this), "clicked", G_CALLBACK(selected), SelectAction(std::move(select)));
}

// GTK owns the label it returns, so the text is copied into the string.
std::string Button::text() const { return gtk_button_get_label(GTK_BUTTON(gtk_widget_of(*this))); }

void Button::set_text(const std::string& text) { gtk_button_set_label(GTK_BUTTON(gtk_widget_of(*this)), text.c_str()); }

void Button::set_sensitive(bool sensitive) { gtk_widget_set_sensitive(gtk_widget_of(*this), sensitive); }

bool Button::is_sensitive() const { return gtk_widget_get_sensitive(gtk_widget_of(*this)); }

}  // namespace cadenza::gui
