#pragma once
// Drives GTK from a test: runs the event loop until a condition holds, finds windows and
// widgets in GTK's own tree, and answers modal dialogs from a timeout while they run.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace cadenza::test_support {

// Runs pending events until none is left.
inline void settle() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Runs the event loop until `done` holds or `seconds` pass; answers whether it held. Only a
// broken run waits the whole default, so it is generous: the sanitizer build on a loaded
// machine is slow to map windows and to load folders.
inline bool run_until(const std::function<bool()>& done, double seconds = 120.0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (gtk_events_pending()) {
      gtk_main_iteration_do(FALSE);
    } else {
      g_usleep(1000);
    }
  }
  return true;
}

// The top-level windows that GTK knows, in no particular order.
inline std::vector<GtkWindow*> toplevels() {
  std::vector<GtkWindow*> windows;
  GList* list = gtk_window_list_toplevels();
  for (GList* l = list; l != nullptr; l = l->next) windows.push_back(GTK_WINDOW(l->data));
  g_list_free(list);
  return windows;
}

inline std::string title_of(GtkWindow* window) {
  const char* title = gtk_window_get_title(window);
  return title ? title : "";
}

// The visible top-level window with this title and type (GTK_TYPE_WINDOW for any), or null.
inline GtkWindow* find_window(const std::string& title, GType type = GTK_TYPE_WINDOW) {
  for (GtkWindow* w : toplevels()) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(w, type) && gtk_widget_get_visible(GTK_WIDGET(w)) && title_of(w) == title) return w;
  }
  return nullptr;
}

inline void collect_descendants(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  out.push_back(widget);
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* l = children; l != nullptr; l = l->next) collect_descendants(GTK_WIDGET(l->data), out);
    g_list_free(children);
  }
}

// Every widget under `root` (itself first), depth first in the order of their containers.
inline std::vector<GtkWidget*> descendants(GtkWidget* root) {
  std::vector<GtkWidget*> out;
  collect_descendants(root, out);
  return out;
}

// The widgets of one type under `root`, in tree order.
inline std::vector<GtkWidget*> descendants_of_type(GtkWidget* root, GType type) {
  std::vector<GtkWidget*> out;
  for (GtkWidget* w : descendants(root))
    if (G_TYPE_CHECK_INSTANCE_TYPE(w, type)) out.push_back(w);
  return out;
}

// The button under `root` whose label reads `label` now, or null.
inline GtkButton* find_button(GtkWidget* root, const std::string& label) {
  for (GtkWidget* w : descendants_of_type(root, GTK_TYPE_BUTTON)) {
    const char* text = gtk_button_get_label(GTK_BUTTON(w));
    if (text != nullptr && label == text) return GTK_BUTTON(w);
  }
  return nullptr;
}

// Once a visible dialog of `type` appears (polled from a timeout, so also while a modal
// dialog runs its own loop), runs `act` on it one time.
inline void when_dialog_appears(GType type, std::function<void(GtkDialog*)> act) {
  struct Watch {
    GType type;
    std::function<void(GtkDialog*)> act;
  };
  auto poll = [](gpointer data) -> gboolean {
    auto* watch = static_cast<Watch*>(data);
    for (GtkWindow* w : toplevels()) {
      if (G_TYPE_CHECK_INSTANCE_TYPE(w, watch->type) && gtk_widget_get_mapped(GTK_WIDGET(w))) {
        watch->act(GTK_DIALOG(w));
        return G_SOURCE_REMOVE;
      }
    }
    return G_SOURCE_CONTINUE;
  };
  g_timeout_add_full(G_PRIORITY_DEFAULT, 20, poll, new Watch{type, std::move(act)},
                     [](gpointer data) { delete static_cast<Watch*>(data); });
}

// The text of a message dialog.
inline std::string message_text(GtkDialog* dialog) {
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

// A file chooser's filters as it holds them: each one's name and its single patterns.
using ChooserFilters = std::vector<std::pair<std::string, std::vector<std::string>>>;
inline ChooserFilters filters_of(GtkFileChooser* chooser) {
  ChooserFilters out;
  GSList* list = gtk_file_chooser_list_filters(chooser);
  for (GSList* l = list; l != nullptr; l = l->next) {
    GVariant* serialized = gtk_file_filter_to_gvariant(GTK_FILE_FILTER(l->data));  // (s a(us)): name, rules
    const char* name = nullptr;
    GVariantIter* rules = nullptr;
    g_variant_get(serialized, "(&sa(us))", &name, &rules);
    std::vector<std::string> patterns;
    guint32 kind = 0;
    const char* rule = nullptr;
    while (g_variant_iter_next(rules, "(u&s)", &kind, &rule)) patterns.push_back(rule);
    out.emplace_back(name, patterns);
    g_variant_iter_free(rules);
    g_variant_unref(serialized);
  }
  g_slist_free(list);
  return out;
}

// Selects `path` in an open file chooser and waits until the chooser reports it as chosen
// (the chooser loads folders in the background); answers whether it did.
inline bool select_file(GtkDialog* chooser, const std::string& path) {
  gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), path.c_str());
  return run_until(
      [&] {
        gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        const bool same = name != nullptr && path == name;
        g_free(name);
        return same;
      },
      60.0);
}

// Chooses `path` in an open file chooser and accepts it.
inline void choose_file(GtkDialog* chooser, const std::string& path) {
  EXPECT_TRUE(select_file(chooser, path)) << "the file chooser did not take " << path;
  gtk_dialog_response(chooser, GTK_RESPONSE_ACCEPT);
}

}  // namespace cadenza::test_support
