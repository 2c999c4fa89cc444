#include "gui/modal_run.h"

#include "gui/window.h"

namespace cadenza::gui {

int run_modal(Widget::Native& dialog, Window& owner) {
  GtkWindow* window = GTK_WINDOW(dialog.widget);
  gtk_window_set_transient_for(window, GTK_WINDOW(gtk_widget_of(owner)));
  gtk_window_set_destroy_with_parent(window, TRUE);
  // gtk_dialog_run makes the dialog modal for as long as it runs.
  return gtk_dialog_run(GTK_DIALOG(dialog.widget));
}

}  // namespace cadenza::gui
