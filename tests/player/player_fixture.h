#pragma once
// The player's window on a virtual display, with SDL's disk driver writing into a pipe the
// test reads, its dialogs answered from a timeout, and its controls read after each step.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "audio_sink.h"
#include "dialog_answerer.h"
#include "gui/application.h"
#include "player/demo_window.h"
#include "tests/support/audio_files.h"
#include "tests/support/signals.h"
#include "tests/support/temp_file.h"

namespace cadenza::test_support {

// A 16-bit stereo 44.1 kHz WAVE file (the device's own format, so its samples reach the
// disk driver unchanged) of `frames` frames, and its samples. No sample is 0, and each frame
// tells its own index, so the output shows where each play started, stopped and resumed.
Bytes indexed_samples(int frames);
Bytes indexed_wave(int frames);

// A stretch of the music in the output: the frames from `first` up to `end`, in order.
struct Segment {
  int first;
  int end;
  bool operator==(const Segment&) const = default;
  friend void PrintTo(const Segment& s, std::ostream* os) { *os << "[" << s.first << ", " << s.end << ")"; }
};

// How many of this process's open files are `path`.
int open_descriptors_of(const std::string& path);

// What the player's controls show.
struct Controls {
  std::string play_pause_text;
  bool play_pause_sensitive;
  bool stop_sensitive;
  std::string file_field;
  bool operator==(const Controls&) const = default;
};
void PrintTo(const Controls& c, std::ostream* os);

class PlayerTest : public ::testing::Test {
 protected:
  // `keep_bytes`: whether the disk driver's output is kept for sounding_runs.
  explicit PlayerTest(bool keep_bytes = true);
  void SetUp() override;
  // Lets the audio thread run (so the device can close) and closes the window.
  void TearDown() override;

  Controls controls() const;
  // Presses the button that reads `label` now; it must be sensitive, as a user's press needs.
  void press(const std::string& label);
  // Presses it at once, without first running pending events, when it is sensitive now;
  // answers whether it was pressed.
  bool press_if_sensitive(const std::string& label);
  // Presses "Open" and chooses `path` / cancels in the dialog.
  void open(const std::string& path);
  void open_cancelled();
  // The slider, as GTK holds it.
  GtkRange* slider() const;
  // Lets the audio thread run until the music-end action has reset the controls, then
  // stalls it again.
  bool wait_for_music_end(double seconds = 20.0);
  // Lets the audio thread write at least `bytes` more, then stalls it again.
  void let_audio_run(uint64_t bytes);
  // The music in the disk driver's output so far, as stretches of consecutive frames of an
  // indexed file; silence is skipped.
  std::vector<Segment> played_segments() const;
  // The engine's music level (asking with -1 changes nothing).
  int32_t music_level() const;
  int32_t music_playing() const;
  int32_t music_paused() const;

  AudioSink sink;  // first: points SDL at the pipe before anything opens the device
  gui::Application application;
  std::unique_ptr<player::DEMO_WINDOW> window;
  DialogAnswerer answerer;
};

}  // namespace cadenza::test_support
