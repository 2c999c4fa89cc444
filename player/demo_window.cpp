/*
 * Builds the player's window and takes it down again. The constructor creates the widgets,
 * connects them to the handlers and nests them as rows in one column; the destructor cuts the ties
 * that could still lead back to the window. The handlers move the buttons between states, starting
 * from the insensitive ones made here.
 */
#include "player/demo_window.h"

#include "gui/horizontal_range.h"
#include "gui/information_dialog.h"
#include "gui/label.h"
#include "gui/separator.h"

namespace cadenza::player {

namespace {

gui::TextField read_only_field(int minimum_width) {
  gui::TextField field;
  field.disable_editing();
  field.set_minimum_width(minimum_width);
  return field;
}

gui::Button insensitive_button(const std::string& text, std::function<void()> select) {
  gui::Button button(text, std::move(select));
  // Nothing is loaded at first, so the button cannot be used until a handler enables it.
  button.set_sensitive(false);
  return button;
}

}  // namespace

DEMO_WINDOW::DEMO_WINDOW()
    : gui::Window("Soniqa"),
      file_info_(read_only_field(250)),
      play_pause_button_(insensitive_button("Play", [this] { on_play_pause(); })),
      stop_button_(insensitive_button("Stop", [this] { on_stop(); })),
      self_(std::make_shared<DEMO_WINDOW*>(this)) {
  // The slider starts at the engine's music level, which -1 only reads.
  gui::HorizontalRange volume(0, 128);
  volume.set_value(change_music_volume(-1));
  // Connected after the initial value is set, so that setting it does not call on_volume_change.
  volume.on_value_change([this](int32_t value) { on_volume_change(value); });
  volume.set_minimum_width(100);

  // The rows space their items as the column spaces the rows.
  constexpr int spacing = 3;
  gui::HorizontalBox file_row;
  file_row.set_spacing(spacing);
  gui::Label file_label("File:");
  gui::Button open_button("Open", [this] { on_open(); });
  add_to_box(file_row, file_label, false);
  // The only expanding item in this row, so the file name field takes the spare width.
  add_to_box(file_row, file_info_, true);
  add_to_box(file_row, open_button, false);

  // Expanding empty boxes on both sides keep the buttons, and the volume, centred.
  gui::HorizontalBox button_row, left_of_buttons, right_of_buttons;
  button_row.set_spacing(spacing);
  add_to_box(button_row, left_of_buttons, true);
  add_to_box(button_row, play_pause_button_, false);
  add_to_box(button_row, stop_button_, false);
  add_to_box(button_row, right_of_buttons, true);

  gui::HorizontalBox volume_row, left_of_volume, right_of_volume;
  volume_row.set_spacing(spacing);
  gui::Label volume_label("Volume:");
  add_to_box(volume_row, left_of_volume, true);
  add_to_box(volume_row, volume_label, false);
  add_to_box(volume_row, volume, false);
  add_to_box(volume_row, right_of_volume, true);

  gui::VerticalBox column;
  gui::HorizontalSeparator separator;
  add_to_box(column, file_row, false);
  add_to_box(column, button_row, false);
  add_to_box(column, separator, false);
  add_to_box(column, volume_row, false);
  column.set_spacing(spacing);
  set_content(column);

  on_close_request([this] { on_close(); });
}

// The pointer behind self_ is cleared first: idle actions hold a copy of self_ and do nothing once
// they find null in it.
DEMO_WINDOW::~DEMO_WINDOW() {
  *self_ = nullptr;
  // Without an opened device no end-of-music action was set, so there is nothing to undo.
  if (!audio_open_) return;
  // on_close may already have closed the device, and one open must be matched by one close.
  if (!closed_) close_audio_device();
  // The closure made in on_open lives for the run; a music ending later must not reach here.
  auto none = runtime::make_ref<interop::NX_ROUTINE>();
  none->make_from_pointer(nullptr);
  // Replaces the action that on_open set with a routine of null address.
  set_music_finished_action(none);
}

void DEMO_WINDOW::add_to_box(gui::Box& box, gui::Widget& widget, bool expand) {
  box.append(widget);
  // The widget must already be in the box when its expansion is switched off.
  if (!expand) box.keep_from_expanding(widget);
}

// Reads the engine's error text at the moment of the call, so build the message before any step
// that might change that text.
std::string DEMO_WINDOW::with_error_text(const std::string& head) { return head + error_text(); }

void DEMO_WINDOW::show_message(const std::string& title, const std::string& text) {
  gui::InformationDialog dialog(text);
  dialog.set_title(title);
  dialog.show_modal(*this);
}

}  // namespace cadenza::player
