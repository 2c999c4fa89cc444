#pragma once
// Answers the player's modal dialogs while they run, from a timeout on the GUI thread: each
// file chooser gets the next planned answer (a file to choose, or cancel), each information
// dialog is noted (title and text) and closed with OK.

#include <gtk/gtk.h>

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace cadenza::test_support {

class DialogAnswerer {
 public:
  struct Message {
    std::string title;
    std::string text;
    bool operator==(const Message&) const = default;
    friend void PrintTo(const Message& m, std::ostream* os) { *os << '"' << m.title << "\" / \"" << m.text << '"'; }
  };

  DialogAnswerer();
  ~DialogAnswerer();
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;

  // The next file chooser chooses `path` / is cancelled.
  void choose(const std::string& path) { answers_.emplace_back(path); }
  void cancel() { answers_.emplace_back(std::nullopt); }

  // The information dialogs answered since the last call.
  std::vector<Message> take_messages();
  // File choosers seen so far, and whether each was modal to the player's window and
  // carried the player's title and filters.
  int choosers_seen() const { return choosers_; }
  bool choosers_as_expected() const { return choosers_as_expected_; }
  bool all_answers_used() const { return answers_.empty(); }

 private:
  static gboolean poll(gpointer self);
  void answer_chooser(GtkDialog* chooser);

  guint source_ = 0;
  std::deque<std::optional<std::string>> answers_;
  std::vector<Message> messages_;
  int choosers_ = 0;
  bool choosers_as_expected_ = true;
};

}  // namespace cadenza::test_support
