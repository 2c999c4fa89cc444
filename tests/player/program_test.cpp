// The program's run: CADENZA_DEMO's make shows the window and runs the event loop; the
// window's close request ends it, and the loaded music file is released before make
// returns, its byte stream closed and its record freed.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "audio_sink.h"
#include "dialog_answerer.h"
#include "engine/mixer.h"
#include "engine/music.h"
#include "player/cadenza_demo.h"
#include "player_fixture.h"
#include "tests/support/gtk_driver.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#endif

namespace cadenza::test_support {
namespace {

struct DrivenRun {
  std::string song;
  DialogAnswerer* answerer = nullptr;
  bool opened = false;
  int descriptors_while_loaded = -1;
  void* record = nullptr;
};

// Once the window shows: Open with the song chosen, note what is held, and close the window.
gboolean drive(gpointer data) {
  auto* run = static_cast<DrivenRun*>(data);
  GtkWindow* window = find_window("Soniqa");
  if (window == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return G_SOURCE_CONTINUE;
  run->answerer->choose(run->song);
  gtk_button_clicked(find_button(GTK_WIDGET(window), "Open"));
  run->opened = find_button(GTK_WIDGET(window), "Pause") != nullptr;
  run->descriptors_while_loaded = open_descriptors_of(run->song);
  run->record = engine::P_MUSIC_STATIC().current_music()->item()->c_pointer();
  gtk_window_close(window);  // the close request, as the title bar's button sends it
  return G_SOURCE_REMOVE;
}

TEST(ProgramTest, CloseRequestEndsTheRunAndReleasesTheLoadedMusic) {
  AudioSink sink;
  sink.release();  // the device is closed on the way out: the audio thread must not stall
  TempFile song("song.wav", indexed_wave(44100 * 10));
  DrivenRun run{song.path()};
  {
    player::CADENZA_DEMO application;
    DialogAnswerer answerer;
    run.answerer = &answerer;
    g_timeout_add(20, drive, &run);
    application.make();  // returns when the close request has destroyed the application
    EXPECT_TRUE(application.is_destroyed());
    EXPECT_TRUE(answerer.all_answers_used());
  }
  EXPECT_TRUE(run.opened);
  EXPECT_EQ(run.descriptors_while_loaded, 1);
  ASSERT_NE(run.record, nullptr);
  // The device was closed by the close request; the music by the window going.
  EXPECT_EQ(engine::P_MIXER_STATIC().audio_open_count()->item(), 0);
  EXPECT_EQ(open_descriptors_of(song.path()), 0);
  EXPECT_TRUE(engine::P_MUSIC_STATIC().current_music()->item()->is_null());
#ifdef __SANITIZE_ADDRESS__
  EXPECT_TRUE(__asan_address_is_poisoned(run.record)) << "the music record was not freed";
#endif
  EXPECT_EQ(find_window("Soniqa"), nullptr);
}

}  // namespace
}  // namespace cadenza::test_support
