/*
 * Answers dialogs from a 10 ms GLib timeout, which a dialog's own nested main loop also serves, so
 * the code that opened the dialog can sit waiting while it is answered. Each tick handles at most
 * one mapped, unmarked dialog: a file chooser uses up the front of the answer queue, a message
 * dialog is recorded for take_messages and then closed. A chooser that finds the queue empty fails
 * the test and is cancelled, so the run does not hang.
 */
#include "dialog_answerer.h"

#include <gtest/gtest.h>

#include "tests/support/gtk_driver.h"

namespace cadenza::test_support {

namespace {

constexpr const char* answered_mark = "cadenza-test-answered";

// Whether the chooser looks as the player makes it: its title, modal to "Soniqa", and the
// two filters with their names and patterns, the music filter first and selected.
bool chooser_as_expected(GtkDialog* chooser) {
  GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(chooser));
  const bool ok = title_of(GTK_WINDOW(chooser)) == "Open Music File" && gtk_window_get_modal(GTK_WINDOW(chooser)) &&
                  owner != nullptr && title_of(owner) == "Soniqa";
  const ChooserFilters expected = {{"Music Files (*.mp3, *.wav)", {"*.mp3", "*.wav"}}, {"All Files", {"*.*"}}};
  GtkFileFilter* current = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
  return ok && filters_of(GTK_FILE_CHOOSER(chooser)) == expected && current != nullptr &&
         gtk_file_filter_get_name(current) == expected.front().first;
}

}  // namespace

DialogAnswerer::DialogAnswerer() { source_ = g_timeout_add(10, &DialogAnswerer::poll, this); }

// The timeout holds a bare pointer to this object, so it must go before the object does.
DialogAnswerer::~DialogAnswerer() { g_source_remove(source_); }

std::vector<DialogAnswerer::Message> DialogAnswerer::take_messages() {
  std::vector<Message> taken;
  taken.swap(messages_);
  return taken;
}

gboolean DialogAnswerer::poll(gpointer data) {
  auto* self = static_cast<DialogAnswerer*>(data);
  for (GtkWindow* w : toplevels()) {
    if (!GTK_IS_DIALOG(w) || !gtk_widget_get_mapped(GTK_WIDGET(w)) || g_object_get_data(G_OBJECT(w), answered_mark))
      continue;
    // Marked before it is answered: a dialog may still be mapped on a later tick and would
    // otherwise use up a second answer.
    g_object_set_data(G_OBJECT(w), answered_mark, GINT_TO_POINTER(1));
    if (GTK_IS_FILE_CHOOSER_DIALOG(w)) {
      self->answer_chooser(GTK_DIALOG(w));
    } else if (GTK_IS_MESSAGE_DIALOG(w)) {
      // Title and text are read before the response, after which the opener may destroy the
      // dialog.
      self->messages_.push_back({title_of(w), message_text(GTK_DIALOG(w))});
      gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
    }
    break;  // one dialog per tick: answering one may open the next
  }
  return G_SOURCE_CONTINUE;
}

void DialogAnswerer::answer_chooser(GtkDialog* chooser) {
  ++choosers_;
  if (!chooser_as_expected(chooser)) choosers_as_expected_ = false;
  if (answers_.empty()) {
    ADD_FAILURE() << "a file chooser opened with no answer planned";
    gtk_dialog_response(chooser, GTK_RESPONSE_CANCEL);
    return;
  }
  // A copy, since pop_front destroys the element.
  std::optional<std::string> answer = answers_.front();
  answers_.pop_front();
  if (answer) {
    choose_file(chooser, *answer);
  } else {
    gtk_dialog_response(chooser, GTK_RESPONSE_CANCEL);
  }
}

}  // namespace cadenza::test_support
