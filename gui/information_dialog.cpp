/*
 * Wraps a GTK message dialog for a single run: show_modal destroys the native dialog once
 * run_modal returns.
 */
#include "gui/information_dialog.h"

#include "gui/gtk_native.h"
#include "gui/modal_run.h"
#include "gui/window.h"

namespace cadenza::gui {

// The text goes through "%s", so that a percent sign in it is not read as a format.
InformationDialog::InformationDialog(const std::string& text)
    : Widget(std::make_unique<Native>(
          gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str()))) {}

std::string InformationDialog::title() const {
  // GTK answers null while no title is set.
  const char* title = gtk_window_get_title(GTK_WINDOW(gtk_widget_of(*this)));
  return title ? title : "";
}

void InformationDialog::set_title(const std::string& title) {
  gtk_window_set_title(GTK_WINDOW(gtk_widget_of(*this)), title.c_str());
}

void InformationDialog::show_modal(Window& owner) {
  run_modal(native(), owner);
  native().destroy();
}

}  // namespace cadenza::gui
