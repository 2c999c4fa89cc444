#include "gui/file_open_dialog.h"

#include "gui/gtk_native.h"
#include "gui/modal_run.h"
#include "gui/window.h"

namespace cadenza::gui {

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

FileOpenDialog::FileOpenDialog(const std::string& title)
    : Widget(std::make_unique<Native>(gtk_file_chooser_dialog_new(title.c_str(), nullptr,
                                                                  GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                                  GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT,
                                                                  nullptr))) {
  gtk_dialog_set_default_response(GTK_DIALOG(gtk_widget_of(*this)), GTK_RESPONSE_ACCEPT);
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
  native().destroy();
}

}  // namespace cadenza::gui
