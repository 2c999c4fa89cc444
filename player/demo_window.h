#pragma once
// DEMO_WINDOW: the player's one window. It opens a music file through the file dialog and
// plays it through once, pauses, resumes and stops it, changes the music volume, shows
// failures in an information dialog and resets its buttons when the music ends. All sound
// work is the engine's, which the window inherits.
//
// Threads: everything runs on the GUI thread except on_music_finished, which the engine calls
// on SDL's audio thread; it only queues reset_play_controls on the application's idle queue.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/mixer.h"
#include "engine/music.h"
#include "engine/sample_formats.h"
#include "gui/box.h"
#include "gui/button.h"
#include "gui/text_field.h"
#include "gui/window.h"
#include "player/music_file.h"

namespace cadenza::player {

class DEMO_WINDOW : public gui::Window, public engine::P_MIXER_STATIC, public engine::P_MUSIC_STATIC {
 public:
  // The sound device the player asks for.
  static constexpr int32_t frequency = 44100;
  static constexpr uint16_t sample_format = AUDIO_S16LSB;
  static constexpr int32_t channels = 2;
  static constexpr int32_t buffer_frames = 1024;

  // make: builds the widgets and wires their events. The sound device stays closed.
  DEMO_WINDOW();
  // Never lets the run-long end-of-music closure reach a window that is gone, and closes the
  // device that this window opened unless on_close did.
  ~DEMO_WINDOW() override;

  // Handlers of the widgets' events.
  void on_open();
  void on_play_pause();
  void on_stop();
  void on_volume_change(int32_t value);
  void on_close();
  // The end-of-music action, on SDL's audio thread.
  void on_music_finished();
  // "Play" on the play/pause button and Stop disabled; on the GUI thread, queued by
  // on_music_finished and called by on_stop.
  void reset_play_controls();

  void show_message(const std::string& title, const std::string& text);
  void add_to_box(gui::Box& box, gui::Widget& widget, bool expand);

  // The window's attributes.
  const gui::TextField& file_info() const { return file_info_; }
  const gui::Button& play_pause_button() const { return play_pause_button_; }
  const gui::Button& stop_button() const { return stop_button_; }
  const runtime::Ref<MUSIC_FILE>& music_file() const { return music_file_; }
  bool audio_open() const { return audio_open_; }

 private:
  // SDL's error text after a message head.
  std::string with_error_text(const std::string& head);

  gui::TextField file_info_;
  gui::Button play_pause_button_;
  gui::Button stop_button_;
  runtime::Ref<MUSIC_FILE> music_file_;
  bool audio_open_ = false;
  bool closed_ = false;  // on_close has closed the device
  // This window while it exists, null afterwards: idle actions that were queued for it check
  // it on the GUI thread, so one that runs after the window went does nothing.
  std::shared_ptr<DEMO_WINDOW*> self_;
};

}  // namespace cadenza::player
