// The window's event handlers: Open, Play/Pause, Stop, the volume slider and the close request,
// and the end of the music, whose controls are reset on the GUI thread.

#include "gui/application.h"
#include "gui/environment.h"
#include "gui/file_open_dialog.h"
#include "player/demo_window.h"

namespace cadenza::player {

void DEMO_WINDOW::on_open() {
  if (!audio_open_) {
    if (open_audio_device(frequency, sample_format, channels, buffer_frames) == -1) {
      show_message("Opening Failed", with_error_text("Opening the audio system failed:\n"));
      return;
    }
    audio_open_ = true;
    auto finished = runtime::make_ref<interop::NX_ROUTINE>();
    finished->make(runtime::make_procedure<>([this] { on_music_finished(); }));
    set_music_finished_action(finished);
  }

  gui::FileOpenDialog dialog("Open Music File");
  dialog.add_filters({{"*.mp3;*.wav", "Music Files (*.mp3, *.wav)"}, {"*.*", "All Files"}});
  dialog.show_modal(*this);
  const std::string name = dialog.file_name();
  if (name.empty()) return;  // cancelled: any music goes on

  stop_music();
  // The previous file, if any, is released here, after the new one loaded.
  music_file_ = runtime::make_ref<MUSIC_FILE>(name);
  if (music_file_->music() && start_music(music_file_->music(), 1) != -1) {
    file_info_.set_text(music_file_->short_name());
    play_pause_button_.set_text("Pause");
    play_pause_button_.set_sensitive(true);
    stop_button_.set_sensitive(true);
  } else {
    // Read before the file is dropped: dropping it releases its music at once.
    const std::string message = with_error_text("Opening the file failed:\n");
    file_info_.set_text("");
    play_pause_button_.set_text("Play");
    play_pause_button_.set_sensitive(false);
    stop_button_.set_sensitive(false);
    music_file_ = nullptr;
    show_message("Opening Failed", message);
  }
}

void DEMO_WINDOW::on_play_pause() {
  if (music_is_playing() != 0) {
    if (music_is_paused() != 0) {
      unpause_music();
      play_pause_button_.set_text("Pause");
    } else {
      suspend_music();
      play_pause_button_.set_text("Play");
    }
  } else if (start_music(runtime::non_null(music_file_)->music(), 1) == -1) {
    show_message("Opening Failed", with_error_text("Opening the file failed:\n"));
  } else {
    play_pause_button_.set_text("Pause");
    stop_button_.set_sensitive(true);
  }
}

void DEMO_WINDOW::on_stop() {
  stop_music();
  reset_play_controls();
}

void DEMO_WINDOW::on_volume_change(int32_t value) { change_music_volume(value); }

void DEMO_WINDOW::on_close() {
  if (audio_open_) {
    // The one close that matches the run's one open: the device closes fully.
    close_audio_device();
    closed_ = true;
  }
  destroy();
  gui::Environment().application().destroy();
}

void DEMO_WINDOW::on_music_finished() {
  // SDL's audio thread, inside the callback: no widget is touched here.
  gui::Environment().application().add_idle_action([self = self_] {
    if (*self != nullptr) (*self)->reset_play_controls();
  });
}

void DEMO_WINDOW::reset_play_controls() {
  play_pause_button_.set_text("Play");
  stop_button_.set_sensitive(false);
}

}  // namespace cadenza::player
