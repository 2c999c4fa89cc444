#include "gui/file_open_dialog.h"

#include "gui/gtk_native.h"
#include "gui/modal_run.h"
#include "gui/window.h"

namespace cadenza::gui {

namespace {

constexpr int dialog_width = 720, dialog_height = 480;

void fit_small_screen(GtkWidget* dialog, gpointer) {
  // Kept centred as it shrinks; placed before the resize, it would hang off the screen.
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ALWAYS);
  gtk_window_resize(GTK_WINDOW(dialog), dialog_width, dialog_height);
}

// GTK's chooser adds every chosen file to the desktop's list of recent files, shared with
// other programs (recently-used.xbel in the user's data folder); the recent manager writes the
// list from the default handler of its "changed" signal. The player keeps nothing between
// runs, so this process's manager keeps its changes in memory: that handler is taken away
// before the first chooser is made. (Turning the list off with the "gtk-recent-files-enabled"
// setting is no help: GTK then writes the list empty, dropping what other programs noted.)
// The chooser still reads the list when it starts.
void keep_recent_files_in_memory() {
  static const bool kept = [] {
    // Referenced for the whole run, so the class and its handler stay as set here.
    auto* recent_class = static_cast<GtkRecentManagerClass*>(g_type_class_ref(GTK_TYPE_RECENT_MANAGER));
    recent_class->changed = nullptr;
    return true;
  }();
  (void)kept;
}

GtkWidget* new_chooser(const std::string& title) {
  keep_recent_files_in_memory();
  return gtk_file_chooser_dialog_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                     GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
}

}  // namespace

std::vector<std::string> split_patterns(const std::string& pattern) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (start <= pattern.size()) {
    std::string::size_type end = pattern.find(';', start);
    if (end == std::string::npos) end = pattern.size();
    if (end > start) parts.push_back(pattern.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

FileOpenDialog::FileOpenDialog(const std::string& title) : Widget(std::make_unique<Native>(new_chooser(title))) {
  gtk_dialog_set_default_response(GTK_DIALOG(gtk_widget_of(*this)), GTK_RESPONSE_ACCEPT);
  // The toolkit's look: a size that fits a small screen. The chooser sizes itself from the
  // font when it is mapped (wider than 1024 pixels here, which puts its buttons off such a
  // screen), so the size is set after that.
  g_signal_connect_after(gtk_widget_of(*this), "map", G_CALLBACK(fit_small_screen), nullptr);
}

std::string FileOpenDialog::title() const {
  const char* title = gtk_window_get_title(GTK_WINDOW(gtk_widget_of(*this)));
  return title ? title : "";
}

void FileOpenDialog::add_filters(const std::vector<Filter>& filters) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(gtk_widget_of(*this));
  for (const auto& [pattern, description] : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating; the chooser sinks it
    gtk_file_filter_set_name(filter, description.c_str());
    for (const std::string& part : split_patterns(pattern)) gtk_file_filter_add_pattern(filter, part.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void FileOpenDialog::show_modal(Window& owner) {
  file_name_.clear();
  if (run_modal(native(), owner) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(gtk_widget_of(*this)))) {
      file_name_ = name;
      g_free(name);
    }
  }
  gtk_widget_hide(gtk_widget_of(*this));
}

}  // namespace cadenza::gui
