// The modal dialogs, answered from a timeout while they run: the information dialog and the
// file-open dialog with its filters.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/application.h"
#include "gui/file_open_dialog.h"
#include "gui/gtk_native.h"
#include "gui/information_dialog.h"
#include "gui/window.h"
#include "tests/support/gtk_driver.h"

namespace cadenza::gui {
namespace {

namespace fs = std::filesystem;
using test_support::when_dialog_appears;

// Drives the two modal dialogs through real GTK widgets and checks what they show, what they
// answer and what they leave behind. Since show_modal blocks until an answer arrives, a test first
// registers a handler with when_dialog_appears; the handler then runs inside the dialog's own
// loop, copies what it sees into locals of the test and responds, which lets show_modal return.
// The fixture supplies the application, a mapped owner window and a song file on disk. A derived
// fixture adds the recent files list, and the pattern splitter is tested without a fixture.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.show();
    // The window is mapped by the event loop, not by the call to show, so the loop has to run here
    // before a dialog uses the window as its owner.
    ASSERT_TRUE(test_support::run_until([&] { return gtk_widget_get_mapped(gtk_widget_of(window)); }));
    // The process id keeps test processes that run at the same time out of each other's folder.
    // Tests within one process reuse the path, which TearDown empties between them.
    folder = fs::temp_directory_path() / ("cadenza-dialogs-" + std::to_string(getpid()));
    fs::create_directories(folder);
    song = (folder / "song.mp3").string();
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before a dialog looks for it.
    std::ofstream(song) << "not really music";
  }
  void TearDown() override { fs::remove_all(folder); }

  // What a dialog looked like while it ran.
  struct Seen {
    // Stays false when the handler never ran, which tells a dialog that did not appear from one
    // with wrong properties.
    bool found = false;
    bool modal = false;
    GtkWindow* owner = nullptr;
    std::string title;
  };
  // Must be called while the dialog is still running: the title is copied because the widget is
  // gone by the time the test checks it.
  Seen look_at(GtkDialog* dialog) {
    return {true, static_cast<bool>(gtk_window_get_modal(GTK_WINDOW(dialog))),
            gtk_window_get_transient_for(GTK_WINDOW(dialog)), test_support::title_of(GTK_WINDOW(dialog))};
  }

  // Declared before the window, so it is constructed first and destroyed last; the window lives
  // entirely within the application's lifetime.
  Application application;
  Window window{"Soniqa"};
  fs::path folder;
  std::string song;
};

TEST_F(DialogsTest, InformationDialogShowsItsTextModalAndReturnsWhenAnswered) {
  InformationDialog dialog("Opening the file failed:\nUnrecognized music format");
  dialog.set_title("Opening Failed");
  EXPECT_EQ(dialog.title(), "Opening Failed");
  Seen seen;
  std::string text;
  bool is_information = false;
  when_dialog_appears(GTK_TYPE_MESSAGE_DIALOG, [&](GtkDialog* d) {
    seen = look_at(d);
    text = test_support::message_text(d);
    // Starts at a value other than the expected one, so a property that was not read cannot pass
    // as an information dialog.
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(d, "message-type", &type, nullptr);
    is_information = type == GTK_MESSAGE_INFO;
    gtk_dialog_response(d, GTK_RESPONSE_OK);
  });
  dialog.show_modal(window);
  // Fatal, because the checks below would otherwise compare mere defaults.
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.title, "Opening Failed");
  EXPECT_EQ(text, "Opening the file failed:\nUnrecognized music format");
  EXPECT_TRUE(is_information);
  EXPECT_TRUE(seen.modal);
  EXPECT_EQ(seen.owner, GTK_WINDOW(gtk_widget_of(window)));
  // Closed and gone; the owner is still there.
  EXPECT_EQ(test_support::find_window("Opening Failed"), nullptr);
  EXPECT_FALSE(window.is_destroyed());
}

// The text is shown as written, never read as a format: "%%" stays two signs, and "%s"
// takes no argument.
TEST_F(DialogsTest, InformationDialogShowsPercentSignsAsWritten) {
  for (const std::string& written :
       {std::string("100%% done"), std::string("Opening the file failed:\n100%s.wav"), std::string("%d and 5%")}) {
    InformationDialog dialog(written);
    std::string shown;
    when_dialog_appears(GTK_TYPE_MESSAGE_DIALOG, [&](GtkDialog* d) {
      shown = test_support::message_text(d);
      gtk_dialog_response(d, GTK_RESPONSE_OK);
    });
    dialog.show_modal(window);
    // If the text went through a printf-style format, "100%% done" would shrink from ten
    // characters to nine and this comparison would fail.
    EXPECT_EQ(shown, written);
  }
}

TEST_F(DialogsTest, InformationDialogClosedByItsTitleBar) {
  InformationDialog dialog("text");
  dialog.set_title("Closing");
  // Asks for the close as a window manager would, with no explicit response: show_modal has to
  // return on the delete event alone.
  when_dialog_appears(GTK_TYPE_MESSAGE_DIALOG, [](GtkDialog* d) { gtk_window_close(GTK_WINDOW(d)); });
  dialog.show_modal(window);
  EXPECT_EQ(test_support::find_window("Closing"), nullptr);
}

TEST_F(DialogsTest, FileDialogAnswersTheChosenFile) {
  FileOpenDialog dialog("Open Music File");
  EXPECT_EQ(dialog.title(), "Open Music File");
  dialog.add_filters({{"*.mp3;*.wav", "Music Files (*.mp3, *.wav)"}, {"*.*", "All Files"}});
  EXPECT_EQ(dialog.file_name(), "");
  Seen seen;
  when_dialog_appears(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkDialog* d) {
    seen = look_at(d);
    test_support::choose_file(d, song);
  });
  dialog.show_modal(window);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.title, "Open Music File");
  EXPECT_TRUE(seen.modal);
  EXPECT_EQ(seen.owner, GTK_WINDOW(gtk_widget_of(window)));
  EXPECT_EQ(dialog.file_name(), song);
  EXPECT_EQ(test_support::find_window("Open Music File"), nullptr);
}

TEST_F(DialogsTest, CancelledFileDialogAnswersTheEmptyName) {
  // The Cancel answer and the closing of the window are separate GTK responses, and both must
  // count as no choice.
  for (GtkResponseType answer : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_DELETE_EVENT}) {
    FileOpenDialog dialog("Open Music File");
    when_dialog_appears(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkDialog* d) {
      // A file is selected, but the user cancels: no name comes back.
      EXPECT_TRUE(test_support::select_file(d, song));
      gtk_dialog_response(d, answer);
    });
    dialog.show_modal(window);
    EXPECT_EQ(dialog.file_name(), "") << "answer " << answer;
  }
}

// A dialog shown again answers only its latest run: a cancel after an accepted run leaves no name.
TEST_F(DialogsTest, CancelAfterAnAcceptedRunAnswersTheEmptyName) {
  FileOpenDialog dialog("Open Music File");
  when_dialog_appears(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkDialog* d) { test_support::choose_file(d, song); });
  dialog.show_modal(window);
  // The second run proves something only if a name was stored by the first, hence the fatal check.
  ASSERT_EQ(dialog.file_name(), song);

  bool shown_again = false;
  when_dialog_appears(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkDialog* d) {
    shown_again = true;
    gtk_dialog_response(d, GTK_RESPONSE_CANCEL);
  });
  dialog.show_modal(window);
  // Shows that the empty name below comes from a second run that really took place.
  EXPECT_TRUE(shown_again);
  EXPECT_EQ(dialog.file_name(), "");
  EXPECT_EQ(test_support::find_window("Open Music File"), nullptr);
}

TEST_F(DialogsTest, FiltersCarryTheirDescriptionsAndSplitPatterns) {
  FileOpenDialog dialog("Open Music File");
  dialog.add_filters({{"*.mp3;*.wav", "Music Files (*.mp3, *.wav)"}, {"*.*", "All Files"}});
  // The description comes first here, while add_filters takes the pattern first. The order of the
  // filters counts too, as the first one added is expected to be the current one.
  const test_support::ChooserFilters expected = {{"Music Files (*.mp3, *.wav)", {"*.mp3", "*.wav"}},
                                                 {"All Files", {"*.*"}}};
  // The chooser is inspected without being shown, so the filters must reach the widget as soon as
  // they are added.
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(gtk_widget_of(dialog));
  EXPECT_EQ(test_support::filters_of(chooser), expected);
  GtkFileFilter* current = gtk_file_chooser_get_filter(chooser);
  ASSERT_NE(current, nullptr);
  EXPECT_STREQ(gtk_file_filter_get_name(current), "Music Files (*.mp3, *.wav)");

  // The music filter lets music through and nothing else.
  GtkFileFilterInfo info{};
  // Tells GTK which fields of the record are filled in; the display name is the one the patterns
  // are matched against.
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  // "song.mp3.bak" contains ".mp3" but does not end with it, so it checks that a pattern covers
  // the whole name.
  for (const auto& [name, passes] : std::vector<std::pair<const char*, bool>>{
           {"song.mp3", true}, {"take.wav", true}, {"notes.txt", false}, {"song.mp3.bak", false}}) {
    info.display_name = name;
    EXPECT_EQ(static_cast<bool>(gtk_file_filter_filter(current, &info)), passes) << name;
  }
}

// The desktop's list of recent files, shared with other programs. The headless runner gives
// each test process a data folder of its own, so the list here is never the user's.
class RecentFilesTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // The null test must come first, as a string cannot be built from a null pointer. rfind from
    // position 0 can match only at the start: "/tmp/x" gives 0, "/home/x" gives npos.
    ASSERT_TRUE(data_home != nullptr && std::string(data_home).rfind("/tmp/", 0) == 0)
        << "this test writes the recent files list: run it on a data folder of its own";
    // GLib keeps the data folder it first worked out, so the variable alone does not prove where
    // GTK will write.
    ASSERT_EQ(std::string(g_get_user_data_dir()), data_home);
    list = fs::path(data_home) / "recently-used.xbel";
  }

  // Chooses the song in a file dialog and waits until the recent manager announces a change
  // of its list (the moment GTK writes the list to disk, before the signal's other handlers).
  void choose_song_and_wait_for_the_recent_list() {
    FileOpenDialog dialog("Open Music File");
    // The default manager is shared and owned by GTK, so it is not released here.
    GtkRecentManager* manager = gtk_recent_manager_get_default();
    bool changed = false;
    const gulong handler = g_signal_connect(
        manager, "changed", G_CALLBACK(+[](GtkRecentManager*, gpointer seen) { *static_cast<bool*>(seen) = true; }),
        &changed);
    when_dialog_appears(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkDialog* d) { test_support::choose_file(d, song); });
    dialog.show_modal(window);
    EXPECT_EQ(dialog.file_name(), song);
    // Not fatal on purpose of the line below: an early return would leave the handler connected to
    // the shared manager with a pointer to a dead local.
    EXPECT_TRUE(test_support::run_until([&] { return changed; })) << "the chosen file never reached the recent manager";
    g_signal_handler_disconnect(manager, handler);
  }

  // Reads the bytes untranslated. A file that cannot be opened gives an empty string, so a deleted
  // list also differs from the expected text.
  static std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path list;
};

TEST_F(RecentFilesTest, ChoosingAFileCreatesNoList) {
  // Needs a data folder without a list. The next test writes one and does not remove it, so this
  // test has to run first if both share a folder.
  ASSERT_FALSE(fs::exists(list));
  choose_song_and_wait_for_the_recent_list();
  // Meaningful only after the wait, since before the change signal GTK would not have written the
  // list yet.
  EXPECT_FALSE(fs::exists(list));
}

TEST_F(RecentFilesTest, ChoosingAFileLeavesTheListOfOtherProgramsAsItWas) {
  const std::string noted_elsewhere = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///tmp/letter.txt" added="2024-01-01T00:00:00Z" modified="2024-01-01T00:00:00Z" visited="2024-01-01T00:00:00Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:applications>
          <bookmark:application name="editor" exec="&apos;editor %u&apos;" modified="2024-01-01T00:00:00Z" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";
  std::ofstream(list, std::ios::binary) << noted_elsewhere;
  choose_song_and_wait_for_the_recent_list();
  // Compares byte for byte, so an added bookmark fails, and so does a mere rewrite of the same
  // entries in another layout.
  EXPECT_EQ(read_all(list), noted_elsewhere);
}

TEST(SplitPatternsTest, SplitsOnSemicolonsAndDropsEmptyParts) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"*.mp3;*.wav", {"*.mp3", "*.wav"}}, {"*.*", {"*.*"}},      {"", {}}, {";", {}},
      {"*.a;;*.b;", {"*.a", "*.b"}},       {";*.ogg", {"*.ogg"}},
  };
  // For "*.a;;*.b;" the pieces are "*.a", an empty one, "*.b" and another empty one, which leaves
  // two. The quotes in the message make an empty pattern visible.
  for (const auto& [pattern, parts] : cases) EXPECT_EQ(split_patterns(pattern), parts) << '"' << pattern << '"';
}

}  // namespace
}  // namespace cadenza::gui
