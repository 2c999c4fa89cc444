/*
 * Wraps a GTK scale as an integer slider. GTK keeps the value as a double, so both the getter and
 * the change handler read it through one rounding helper, and an action gets the same number that
 * value() answers.
 */
#include "gui/horizontal_range.h"

#include <cmath>

#include "gui/gtk_native.h"

namespace cadenza::gui {

namespace {

using ChangeAction = std::function<void(int32_t)>;

// Rounds to the nearest integer, where a plain cast would truncate: 2.9999 gives 3, not 2.
int32_t integer_value(GtkRange* range) { return static_cast<int32_t>(std::lround(gtk_range_get_value(range))); }

void value_changed(GtkRange* range, gpointer data) {
  const int32_t value = integer_value(range);
  detail::run_guarded([&] { (*static_cast<ChangeAction*>(data))(value); });
}

}  // namespace

HorizontalRange::HorizontalRange(int32_t minimum, int32_t maximum)
    : Widget(std::make_unique<Native>(gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, minimum, maximum, 1))) {
  GtkWidget* scale = gtk_widget_of(*this);
  gtk_scale_set_digits(GTK_SCALE(scale), 0);
  // Dragging moves in whole steps, so every value the action sees is an integer.
  gtk_range_set_round_digits(GTK_RANGE(scale), 0);
}

int32_t HorizontalRange::value() const { return integer_value(GTK_RANGE(gtk_widget_of(*this))); }

// GTK emits value-changed inside this call, so the connected actions have run by the time it
// returns.
void HorizontalRange::set_value(int32_t value) { gtk_range_set_value(GTK_RANGE(gtk_widget_of(*this)), value); }

void HorizontalRange::on_value_change(std::function<void(int32_t)> action) {
  connect_handler(gtk_widget_of(*this), "value-changed", G_CALLBACK(value_changed), ChangeAction(std::move(action)));
}

void HorizontalRange::set_minimum_width(int pixels) { gtk_widget_set_size_request(gtk_widget_of(*this), pixels, -1); }

}  // namespace cadenza::gui
