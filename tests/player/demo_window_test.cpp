// The player window, driven through GTK as a user drives it, with its controls checked
// after each step of its state table and the disk driver's output read back.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/mixer.h"
#include "engine/music.h"
#include "engine/sample_formats.h"
#include "gui/gtk_native.h"
#include "interop/nx_utilities.h"
#include "player_fixture.h"
#include "tests/engine/music_test_support.h"
#include "tests/support/gtk_driver.h"

namespace cadenza::test_support {
namespace {

using Message = DialogAnswerer::Message;

const Controls start_up{"Play", false, false, ""};

// Frames of the output that are not silent.
size_t sounding_frames(const Bytes& output) {
  size_t n = 0;
  for (size_t at = 0; at + 4 <= output.size(); at += 4)
    if (output[at] | output[at + 1] | output[at + 2] | output[at + 3]) ++n;
  return n;
}

using PlayerWindowTest = PlayerTest;

std::string describe(GtkWidget* w) {
  if (GTK_IS_LABEL(w)) return std::string("label ") + gtk_label_get_text(GTK_LABEL(w));
  if (GTK_IS_BUTTON(w)) return std::string("button ") + gtk_button_get_label(GTK_BUTTON(w));
  if (GTK_IS_ENTRY(w)) return "field";
  if (GTK_IS_SCALE(w)) return "slider";
  if (GTK_IS_SEPARATOR(w)) return "separator";
  if (GTK_IS_BOX(w)) return "box";
  return G_OBJECT_TYPE_NAME(w);
}

bool expands_in(GtkWidget* container, GtkWidget* child) {
  gboolean expand = TRUE;
  gtk_container_child_get(GTK_CONTAINER(container), child, "expand", &expand, nullptr);
  return expand;
}

// Each item of the column: its kind, and for a row its items in order ("+": expanding).
std::vector<std::string> layout_of(GtkWidget* column) {
  std::vector<std::string> shape;
  GList* rows = gtk_container_get_children(GTK_CONTAINER(column));
  for (GList* r = rows; r != nullptr; r = r->next) {
    GtkWidget* row = GTK_WIDGET(r->data);
    std::string line = describe(row) + (expands_in(column, row) ? "+" : "");
    if (GTK_IS_BOX(row)) {
      line += ":";
      GList* items = gtk_container_get_children(GTK_CONTAINER(row));
      for (GList* i = items; i != nullptr; i = i->next)
        line += " " + describe(GTK_WIDGET(i->data)) + (expands_in(row, GTK_WIDGET(i->data)) ? "+" : "");
      g_list_free(items);
    }
    shape.push_back(line);
  }
  g_list_free(rows);
  return shape;
}

TEST_F(PlayerWindowTest, StartUpStateAndLayout) {
  EXPECT_EQ(window->title(), "Soniqa");
  EXPECT_EQ(controls(), start_up);
  EXPECT_FALSE(window->file_info().is_editable());
  EXPECT_FALSE(window->audio_open());
  EXPECT_EQ(window->music_file(), nullptr);
  ASSERT_NE(slider(), nullptr);
  EXPECT_EQ(gtk_range_get_value(slider()), 128);
  GtkAdjustment* range = gtk_range_get_adjustment(slider());
  EXPECT_EQ(gtk_adjustment_get_lower(range), 0);
  EXPECT_EQ(gtk_adjustment_get_upper(range), 128);

  GtkWidget* column = gtk_bin_get_child(GTK_BIN(gui::gtk_widget_of(*window)));
  ASSERT_TRUE(GTK_IS_BOX(column));
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(column)), GTK_ORIENTATION_VERTICAL);
  EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(column)), 3);
  EXPECT_EQ(layout_of(column),
            (std::vector<std::string>{"box: label File: field+ button Open", "box: box+ button Play button Stop box+",
                                      "separator", "box: box+ label Volume: slider box+"}));

  GtkWidget* field = descendants_of_type(gui::gtk_widget_of(*window), GTK_TYPE_ENTRY).at(0);
  EXPECT_GE(gtk_widget_get_allocated_width(field), 250);
  EXPECT_GE(gtk_widget_get_allocated_width(GTK_WIDGET(slider())), 100);
  // The buttons sit centred: as much room on their left as on their right.
  GtkAllocation window_box, play, stop;
  gtk_widget_get_allocation(column, &window_box);
  gtk_widget_get_allocation(GTK_WIDGET(find_button(column, "Play")), &play);
  gtk_widget_get_allocation(GTK_WIDGET(find_button(column, "Stop")), &stop);
  const int left = play.x - window_box.x, right = window_box.x + window_box.width - (stop.x + stop.width);
  EXPECT_LE(std::abs(left - right), 1) << "left " << left << ", right " << right;
}

TEST_F(PlayerWindowTest, PauseAndResumeKeepThePlaceInTheMusic) {
  TempFile song("song.wav", indexed_wave(44100 * 5));
  open(song.path());
  EXPECT_EQ(controls(), (Controls{"Pause", true, true, song.name()}));
  EXPECT_TRUE(window->audio_open());
  EXPECT_TRUE(answerer.take_messages().empty());

  let_audio_run(200000);
  press("Pause");
  EXPECT_EQ(controls(), (Controls{"Play", true, true, song.name()}));
  EXPECT_EQ(music_paused(), 1);
  let_audio_run(100000);  // silence meanwhile: the music does not advance

  press("Play");
  EXPECT_EQ(controls(), (Controls{"Pause", true, true, song.name()}));
  EXPECT_EQ(music_paused(), 0);
  ASSERT_TRUE(wait_for_music_end());
  EXPECT_EQ(controls(), (Controls{"Play", true, false, song.name()}));

  // Every frame of the file, exactly, in order: the pause lost and repeated nothing.
  EXPECT_EQ(played_segments(), (std::vector<Segment>{{0, 44100 * 5}}));
}

TEST_F(PlayerWindowTest, StopThenPlayStartsAgainFromTheBeginning) {
  const int frames = 44100 * 3;
  TempFile song("take.wav", indexed_wave(frames));
  open(song.path());
  let_audio_run(100000);
  press("Stop");
  EXPECT_EQ(controls(), (Controls{"Play", true, false, song.name()}));
  EXPECT_EQ(music_playing(), 0);
  EXPECT_NE(window->music_file(), nullptr);  // still loaded

  press("Play");
  EXPECT_EQ(controls(), (Controls{"Pause", true, true, song.name()}));
  ASSERT_TRUE(wait_for_music_end());
  EXPECT_EQ(controls(), (Controls{"Play", true, false, song.name()}));

  // After the end: Play starts it again; Pause then Stop shows Play with Stop insensitive.
  press("Play");
  EXPECT_EQ(controls(), (Controls{"Pause", true, true, song.name()}));
  let_audio_run(50000);
  press("Pause");
  EXPECT_EQ(controls(), (Controls{"Play", true, true, song.name()}));
  press("Stop");
  EXPECT_EQ(controls(), (Controls{"Play", true, false, song.name()}));
  press("Play");
  EXPECT_EQ(controls(), (Controls{"Pause", true, true, song.name()}));
  ASSERT_TRUE(wait_for_music_end());

  // Each start began at the first frame: a stopped piece, the whole music, a paused and
  // then stopped piece, the whole music again.
  const std::vector<Segment> segments = played_segments();
  ASSERT_EQ(segments.size(), 4u) << ::testing::PrintToString(segments);
  EXPECT_EQ(segments[0].first, 0);
  EXPECT_LT(segments[0].end, frames);
  EXPECT_EQ(segments[1], (Segment{0, frames}));
  EXPECT_EQ(segments[2].first, 0);
  EXPECT_LT(segments[2].end, frames);
  EXPECT_EQ(segments[3], (Segment{0, frames}));
}

TEST_F(PlayerWindowTest, Mp3FileOpensAndPlays) {
  TempFile song("tone.mp3", read_file(lame_tone_mp3()));
  open(song.path());
  const std::string name = song.name();
  EXPECT_EQ(controls(), (Controls{"Pause", true, true, name}));
  ASSERT_TRUE(wait_for_music_end());
  EXPECT_EQ(controls(), (Controls{"Play", true, false, name}));
  // About two seconds of tone came out.
  EXPECT_GT(sounding_frames(sink.bytes()), 44100u * 3 / 2);
}

// Files that do not load, each with the engine's text.
TEST_F(PlayerWindowTest, FileThatFailsToLoadShowsTheEnginesText) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"notes.txt", Bytes(64, 'x'), "Unrecognized music format"},
      {"tiny", Bytes{'R', 'I'}, "Couldn't read from RWops"},
      {"song.mid", Bytes(64, 0), "Unrecognized music format"},
  };
  TempFile good("good.wav", indexed_wave(44100 * 5));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each after a file that plays: the new one stops it, and failing leaves nothing.
    open(good.path());
    EXPECT_EQ(controls(), (Controls{"Pause", true, true, good.name()}));
    TempFile bad(c.name, c.bytes);
    open(bad.path());
    EXPECT_EQ(answerer.take_messages(),
              (std::vector<Message>{{"Opening Failed", "Opening the file failed:\n" + c.error}}));
    EXPECT_EQ(controls(), start_up);
    EXPECT_EQ(window->music_file(), nullptr);
    EXPECT_EQ(music_playing(), 0);
    EXPECT_EQ(open_descriptors_of(good.path()), 0);  // the old file was released
  }
}

TEST_F(PlayerWindowTest, CancelledDialogChangesNothing) {
  // The first Open opens the device even when its dialog is cancelled.
  open_cancelled();
  EXPECT_EQ(controls(), start_up);
  EXPECT_TRUE(window->audio_open());
  EXPECT_EQ(engine::P_MIXER_STATIC().audio_open_count()->item(), 1);

  TempFile song("song.wav", indexed_wave(44100 * 5));
  open(song.path());
  const Controls playing{"Pause", true, true, song.name()};
  EXPECT_EQ(controls(), playing);
  const player::MUSIC_FILE* loaded = window->music_file().get();
  open_cancelled();
  EXPECT_EQ(controls(), playing);
  EXPECT_EQ(window->music_file().get(), loaded);
  EXPECT_EQ(music_playing(), 1);
  EXPECT_EQ(music_paused(), 0);
  // The music goes on to its end, whole.
  ASSERT_TRUE(wait_for_music_end());
  EXPECT_EQ(played_segments(), (std::vector<Segment>{{0, 44100 * 5}}));
  EXPECT_TRUE(answerer.take_messages().empty());
}

// A device that cannot be opened: SDL's error, and each later Open tries again, until one
// succeeds. Both ways a driver fails: unknown, and known but unable to open its output.
TEST_F(PlayerWindowTest, FailingAudioDeviceThenTheNextOpenTriesAgain) {
  struct Case {
    const char* driver;
    std::string file;
    std::string error;
  };
  const std::string missing = "/tmp/cadenza-no-such-folder/out.raw";
  const std::vector<Case> cases = {
      {"nosuchdriver", sink.path(), "No available audio device"},
      {"disk", missing, "Couldn't open " + missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    setenv("SDL_DISKAUDIOFILE", c.file.c_str(), 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
      press("Open");  // no file chooser: the answerer would fail on one without an answer
      EXPECT_EQ(answerer.take_messages(),
                (std::vector<Message>{{"Opening Failed", "Opening the audio system failed:\n" + c.error}}))
          << "attempt " << attempt;
      EXPECT_EQ(controls(), start_up);
      EXPECT_FALSE(window->audio_open());
    }
  }
  EXPECT_EQ(answerer.choosers_seen(), 0);

  use_disk_driver(sink.path());
  TempFile song("song.wav", indexed_wave(44100));
  open(song.path());
  EXPECT_TRUE(answerer.take_messages().empty());
  EXPECT_TRUE(window->audio_open());
  EXPECT_EQ(controls(), (Controls{"Pause", true, true, song.name()}));
  ASSERT_TRUE(wait_for_music_end());
  EXPECT_EQ(played_segments(), (std::vector<Segment>{{0, 44100}}));
}

TEST_F(PlayerWindowTest, NewFileWhileOnePlaysReplacesIt) {
  TempFile first("first.wav", indexed_wave(44100 * 5));
  TempFile second("second.wav", indexed_wave(44100));
  open(first.path());
  let_audio_run(50000);
  EXPECT_EQ(open_descriptors_of(first.path()), 1);
  open(second.path());
  EXPECT_EQ(controls(), (Controls{"Pause", true, true, second.name()}));
  EXPECT_EQ(open_descriptors_of(first.path()), 0);  // the first file is released
  EXPECT_EQ(music_playing(), 1);
  ASSERT_TRUE(wait_for_music_end());
  EXPECT_EQ(controls(), (Controls{"Play", true, false, second.name()}));
  // A piece of the first file, cut off, then the whole second one from its first frame.
  const std::vector<Segment> segments = played_segments();
  ASSERT_EQ(segments.size(), 2u) << ::testing::PrintToString(segments);
  EXPECT_EQ(segments[0].first, 0);
  EXPECT_LT(segments[0].end, 44100 * 5);
  EXPECT_EQ(segments[1], (Segment{0, 44100}));
}

TEST_F(PlayerWindowTest, SliderChangesTheMusicLevel) {
  // Before the first Open the slider already sets the stored level.
  gtk_range_set_value(slider(), 40);
  EXPECT_EQ(music_level(), 40);
  // The first device open sets the level back to 128; the slider keeps its place.
  TempFile song("song.wav", indexed_wave(44100 * 2));
  open(song.path());
  EXPECT_EQ(music_level(), 128);
  EXPECT_EQ(gtk_range_get_value(slider()), 40);
  gtk_range_set_value(slider(), 64);
  EXPECT_EQ(music_level(), 64);
  gtk_range_set_value(slider(), 0);
  EXPECT_EQ(music_level(), 0);
  gtk_range_set_value(slider(), 128);
  EXPECT_EQ(music_level(), 128);
}

// The end-of-music action queues the reset for the GUI thread; a window that is gone by the
// time the reset runs is left alone.
TEST_F(PlayerWindowTest, WindowGoneBeforeItsQueuedResetRuns) {
  TempFile song("song.wav", indexed_wave(4410));
  open(song.path());
  sink.release();
  // The query takes SDL's lock, so once it answers 0 the callback that ended the music,
  // and the action it ran, are over: the reset is queued.
  ASSERT_TRUE(wait_until([&] { return music_playing() == 0; }));
  window.reset();
  settle();
  EXPECT_EQ(engine::P_MIXER_STATIC().audio_open_count()->item(), 0);
}

// The end-of-music closure lives for the run; once its window is gone, a music that ends
// (here one played without any window) must not reach it.
TEST_F(PlayerWindowTest, MusicEndingAfterTheWindowWentReachesNothing) {
  TempFile song("song.wav", indexed_wave(4410));
  open(song.path());
  sink.release();
  window.reset();
  ASSERT_EQ(engine::P_MIXER_STATIC().open_audio_device(44100, AUDIO_S16LSB, 2, 1024), 0);
  engine::P_MUSIC_STATIC music;
  auto handle = music.load_music_file(interop::NX_UTILITIES::c_string_literal(song.path()));
  ASSERT_FALSE(handle->is_null());
  ASSERT_EQ(music.start_music(handle, 1), 0);
  EXPECT_TRUE(wait_until([&] { return music.music_is_playing() == 0; }));
  settle();
  engine::P_MIXER_STATIC().close_audio_device();
  music.release_music(handle);
}

}  // namespace
}  // namespace cadenza::test_support
