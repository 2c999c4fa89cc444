#pragma once
// A file-open dialog with a title and name filters, shown modal to a window.

#include <string>
#include <utility>
#include <vector>

#include "gui/widget.h"

namespace cadenza::gui {

class Window;

class FileOpenDialog : public Widget {
 public:
  // A filter: a pattern ("*.mp3;*.wav" holds the two patterns "*.mp3" and "*.wav") and the
  // description that the dialog shows for it.
  using Filter = std::pair<std::string, std::string>;

  explicit FileOpenDialog(const std::string& title);

  std::string title() const;
  // Adds the filters after those already there; the first filter is selected at the start.
  void add_filters(const std::vector<Filter>& filters);
  // Shows the dialog in front of `owner` and returns when the user has chosen a file or
  // cancelled; the dialog is then hidden, to be shown again or destroyed when this goes.
  void show_modal(Window& owner);
  // The file chosen in the latest run; empty before the dialog ran and when the user
  // cancelled that run.
  const std::string& file_name() const { return file_name_; }

 private:
  std::string file_name_;
};

// The single patterns of a filter's pattern: the parts between ';', without empty ones.
std::vector<std::string> split_patterns(const std::string& pattern);

}  // namespace cadenza::gui
