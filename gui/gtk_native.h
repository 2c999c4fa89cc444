#pragma once
// What the toolkit's sources share about GTK: the native side of a widget, signal handlers
// owned by the native object, and the boundary that no exception may cross.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <utility>

#include "gui/widget.h"

namespace cadenza::gui {

// Holds one strong reference on a GTK widget. A new widget's floating reference is sunk, so
// the widget lives until both this reference and its container's are gone. A top-level window
// is also held by GTK's list of windows, so it is destroyed here before the reference goes.
struct Widget::Native {
  explicit Native(GtkWidget* w) : widget(GTK_WIDGET(g_object_ref_sink(w))) {}
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native() {
    if (GTK_IS_WINDOW(widget)) destroy();
    g_object_unref(widget);
  }

  // Destroys the native widget (its handlers and children go with it); idempotent.
  void destroy() {
    if (destroyed) return;
    destroyed = true;
    gtk_widget_destroy(widget);
  }

  GtkWidget* widget;
  bool destroyed = false;
};

inline GtkWidget* gtk_widget_of(const Widget& w) { return w.native().widget; }

namespace detail {

// Runs a handler called from GTK; an exception must not unwind through GTK's frames, so one
// that escapes ends the process through the runtime's fatal path.
void run_guarded(const std::function<void()>& body) noexcept;

template <class Handler>
void free_handler(gpointer data, GClosure*) {
  delete static_cast<Handler*>(data);
}

}  // namespace detail

// Connects `handler` to `signal` of `object`. The handler is owned by the connection and
// freed when the native object goes (or the handler is disconnected), so it lives exactly as
// long as the widget that can call it. `trampoline` receives the handler as its user data.
template <class Handler>
gulong connect_handler(gpointer object, const char* signal, GCallback trampoline, Handler handler) {
  return g_signal_connect_data(object, signal, trampoline, new Handler(std::move(handler)),
                               &detail::free_handler<Handler>, GConnectFlags(0));
}

}  // namespace cadenza::gui
