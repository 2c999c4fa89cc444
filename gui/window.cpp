/*
 * Wraps a GTK top-level window with one content child. The close button merely runs the connected
 * action; the native window goes through Native::destroy, reached from destroy() or from Native's
 * destructor.
 */
#include "gui/window.h"

#include "gui/gtk_native.h"

namespace cadenza::gui {

namespace {

constexpr guint content_margin = 6;

using CloseAction = std::function<void()>;

// Returning TRUE stops GTK's default handling of delete-event, which would destroy the window. It
// also ends the emission, so of several connected actions the first alone runs.
gboolean close_requested(GtkWidget*, GdkEvent*, gpointer data) {
  detail::run_guarded(*static_cast<CloseAction*>(data));
  return TRUE;  // the action decides whether the window goes
}

}  // namespace

Window::Window(const std::string& title) : Widget(std::make_unique<Native>(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {
  gtk_window_set_title(GTK_WINDOW(gtk_widget_of(*this)), title.c_str());
}

std::string Window::title() const { return gtk_window_get_title(GTK_WINDOW(gtk_widget_of(*this))); }

void Window::set_content(Widget& content) {
  GtkContainer* window = GTK_CONTAINER(gtk_widget_of(*this));
  // The toolkit's look: content keeps a small margin from the window's edges.
  gtk_container_set_border_width(window, content_margin);
  // A GtkBin holds one child, so the old one must leave before the add. Removal drops the
  // container's reference; a Widget that still exists keeps its native side alive.
  if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(window))) gtk_container_remove(window, old);
  gtk_container_add(window, gtk_widget_of(content));
}

void Window::show() { gtk_widget_show_all(gtk_widget_of(*this)); }

void Window::on_close_request(std::function<void()> action) {
  connect_handler(gtk_widget_of(*this), "delete-event", G_CALLBACK(close_requested), CloseAction(std::move(action)));
}

void Window::destroy() { native().destroy(); }

bool Window::is_destroyed() const { return native().destroyed; }

}  // namespace cadenza::gui
