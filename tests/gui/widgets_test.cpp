// The widgets: texts, sensitivity, editing, widths, packing, events, and how long the
// actions handed to them live.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/application.h"
#include "gui/box.h"
#include "gui/button.h"
#include "gui/gtk_native.h"
#include "gui/horizontal_range.h"
#include "gui/label.h"
#include "gui/separator.h"
#include "gui/text_field.h"
#include "gui/window.h"
#include "tests/support/gtk_driver.h"

namespace cadenza::gui {
namespace {

using test_support::settle;

// The application is a member, so it is constructed before each test body and outlives the
// widgets, which are locals of that body. A widget test that does not use this fixture would have
// to create its own application first.
class WidgetsTest : public ::testing::Test {
 protected:
  Application application;
};

// Asks GTK how the box packs a direct child and answers only the expand flag. The query fills four
// values at once, so the other three are read and dropped. The child must already be in the box.
bool expands(Box& box, Widget& child) {
  gboolean expand = FALSE, fill = FALSE;
  guint padding = 0;
  GtkPackType pack = GTK_PACK_START;
  gtk_box_query_child_packing(GTK_BOX(gtk_widget_of(box)), gtk_widget_of(child), &expand, &fill, &padding, &pack);
  return expand;
}

TEST_F(WidgetsTest, ButtonTextSensitivityAndSelect) {
  int selected = 0;
  Button button("Play", [&] { ++selected; });
  EXPECT_EQ(button.text(), "Play");
  EXPECT_TRUE(button.is_sensitive());

  button.set_text("Pause");
  EXPECT_EQ(button.text(), "Pause");
  // Reading the label through GTK proves that the new text reached the native button and is not
  // just remembered by the wrapper.
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(gtk_widget_of(button))), "Pause");

  button.set_sensitive(false);
  EXPECT_FALSE(button.is_sensitive());
  EXPECT_FALSE(gtk_widget_get_sensitive(gtk_widget_of(button)));
  button.set_sensitive(true);
  EXPECT_TRUE(gtk_widget_get_sensitive(gtk_widget_of(button)));

  // gtk_button_clicked emits the signal before it returns, so two calls give exactly 2 without
  // running the main loop.
  gtk_button_clicked(GTK_BUTTON(gtk_widget_of(button)));
  gtk_button_clicked(GTK_BUTTON(gtk_widget_of(button)));
  EXPECT_EQ(selected, 2);
}

TEST_F(WidgetsTest, LabelAndReadOnlyTextField) {
  Label label("File:");
  EXPECT_EQ(label.text(), "File:");

  TextField field;
  EXPECT_EQ(field.text(), "");
  EXPECT_TRUE(field.is_editable());
  field.disable_editing();
  EXPECT_FALSE(field.is_editable());
  EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(gtk_widget_of(field))));

  // The program still sets the text of a read-only field; the user's typing goes nowhere.
  field.set_text("song.mp3");
  EXPECT_EQ(field.text(), "song.mp3");
  // Position -1 puts the cursor at the end. The signal is the one GTK uses for typed text, so an
  // editable field would now hold "song.mp3x".
  gtk_editable_set_position(GTK_EDITABLE(gtk_widget_of(field)), -1);
  g_signal_emit_by_name(gtk_widget_of(field), "insert-at-cursor", "x");
  EXPECT_EQ(field.text(), "song.mp3");
  field.set_text("");
  EXPECT_EQ(field.text(), "");
}

TEST_F(WidgetsTest, MinimumWidthsHoldInTheLaidOutWindow) {
  Window window("widths");
  HorizontalBox row;
  TextField field;
  field.set_minimum_width(250);
  HorizontalRange range(0, 128);
  range.set_minimum_width(100);
  row.append(field);
  // An expanding item could be given spare width, and the checks below might then pass without the
  // minimum having any effect.
  row.keep_from_expanding(field);
  row.append(range);
  row.keep_from_expanding(range);
  window.set_content(row);
  window.show();
  // Allocated widths mean nothing before GTK has laid the window out, so the test first waits for
  // the range to be mapped and then lets the remaining events run.
  ASSERT_TRUE(test_support::run_until([&] { return gtk_widget_get_mapped(gtk_widget_of(range)); }));
  settle();
  // GTK may allocate more than was asked for, hence the lower bound here. The size request read
  // afterwards has to match exactly.
  EXPECT_GE(gtk_widget_get_allocated_width(gtk_widget_of(field)), 250);
  EXPECT_GE(gtk_widget_get_allocated_width(gtk_widget_of(range)), 100);
  int width = 0, height = 0;
  gtk_widget_get_size_request(gtk_widget_of(field), &width, &height);
  EXPECT_EQ(width, 250);
  gtk_widget_get_size_request(gtk_widget_of(range), &width, &height);
  EXPECT_EQ(width, 100);
}

TEST_F(WidgetsTest, RangeReportsEachNewIntegerValue) {
  HorizontalRange range(0, 128);
  EXPECT_EQ(range.value(), 0);
  range.set_value(128);  // no action yet: nothing to report
  std::vector<int32_t> seen;
  // The range stands at 128 when the action is attached, so the move to 64 below is a real change
  // and the first one reported.
  range.on_value_change([&](int32_t v) { seen.push_back(v); });

  GtkRange* native = GTK_RANGE(gtk_widget_of(range));
  gtk_range_set_value(native, 64);
  gtk_range_set_value(native, 64);    // no change, no event
  gtk_range_set_value(native, 200);   // clamped to the top
  gtk_range_set_value(native, -5);    // clamped to the bottom
  gtk_range_set_value(native, 99.6);  // a fractional position reads as the nearest integer
  // A change made through the wrapper is reported just like one made on the native widget, which
  // is why 7 ends the list.
  range.set_value(7);
  EXPECT_EQ(seen, (std::vector<int32_t>{64, 128, 0, 100, 7}));
  EXPECT_EQ(range.value(), 7);

  // The two constructor arguments become the bounds of the native adjustment, and these turn 200
  // into 128 and -5 into 0 above.
  GtkAdjustment* adjustment = gtk_range_get_adjustment(native);
  EXPECT_EQ(gtk_adjustment_get_lower(adjustment), 0);
  EXPECT_EQ(gtk_adjustment_get_upper(adjustment), 128);
}

TEST_F(WidgetsTest, BoxesAppendInOrderWithSpacingAndNonExpandingItems) {
  VerticalBox column;
  column.set_spacing(3);
  EXPECT_EQ(column.spacing(), 3);
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(gtk_widget_of(column))), GTK_ORIENTATION_VERTICAL);

  HorizontalBox row;
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(gtk_widget_of(row))), GTK_ORIENTATION_HORIZONTAL);
  Label label("Volume:");
  HorizontalBox spacer;
  Button button("Stop", [] {});
  // Appended items expand by default. keep_from_expanding changes only the item it names, and only
  // after that item was appended.
  row.append(spacer);
  row.append(label);
  row.keep_from_expanding(label);
  row.append(button);
  EXPECT_TRUE(expands(row, spacer));
  EXPECT_FALSE(expands(row, label));
  EXPECT_TRUE(expands(row, button));

  HorizontalSeparator separator;
  column.append(row);
  column.append(separator);
  EXPECT_TRUE(GTK_IS_SEPARATOR(gtk_widget_of(separator)));
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(gtk_widget_of(separator))), GTK_ORIENTATION_HORIZONTAL);

  // The list begins with the widget itself and goes down the tree in packing order. The empty
  // spacer adds one entry; the button adds two, its inner label coming last.
  std::vector<GtkWidget*> in_row = test_support::descendants(gtk_widget_of(row));
  ASSERT_EQ(in_row.size(), 4u + 1u);  // the row, its three items, and the button's label
  EXPECT_EQ(in_row[1], gtk_widget_of(spacer));
  EXPECT_EQ(in_row[2], gtk_widget_of(label));
  EXPECT_EQ(in_row[3], gtk_widget_of(button));
  EXPECT_EQ(gtk_widget_get_parent(gtk_widget_of(row)), gtk_widget_of(column));
}

TEST_F(WidgetsTest, WindowTitleContentAndCloseRequest) {
  Window window("Soniqa");
  EXPECT_EQ(window.title(), "Soniqa");
  Label first("one"), second("two");
  window.set_content(first);
  window.set_content(second);  // replaces the first
  // A GtkBin holds a single child, so set_content has to take the first label out before the
  // second can go in.
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(gtk_widget_of(window))), gtk_widget_of(second));

  int requests = 0;
  window.on_close_request([&] { ++requests; });
  window.show();
  ASSERT_TRUE(test_support::run_until([&] { return gtk_widget_get_mapped(gtk_widget_of(window)); }));

  // The close request runs the action and leaves the window open.
  gtk_window_close(GTK_WINDOW(gtk_widget_of(window)));
  // gtk_window_close only queues the request, so the count changes once the main loop has run.
  ASSERT_TRUE(test_support::run_until([&] { return requests == 1; }));
  EXPECT_FALSE(window.is_destroyed());
  EXPECT_TRUE(gtk_widget_get_visible(gtk_widget_of(window)));

  window.destroy();
  window.destroy();  // idempotent
  EXPECT_TRUE(window.is_destroyed());
  EXPECT_EQ(test_support::find_window("Soniqa"), nullptr);
}

TEST_F(WidgetsTest, CloseRequestCanDestroyTheWindow) {
  auto window = std::make_unique<Window>("closing");
  // The window is destroyed while its own close request is still being handled, so the code that
  // runs the action must not depend on the native window afterwards. The wrapper stays alive in
  // the unique_ptr and can still answer is_destroyed.
  window->on_close_request([&] { window->destroy(); });
  window->show();
  gtk_window_close(GTK_WINDOW(gtk_widget_of(*window)));
  ASSERT_TRUE(test_support::run_until([&] { return window->is_destroyed(); }));
  EXPECT_EQ(test_support::find_window("closing"), nullptr);
}

// An action lives as long as the native widget that can run it: past the wrapper that made
// it, and no longer than the window that holds the widget.
TEST_F(WidgetsTest, ActionsLiveWithTheirNativeWidgets) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  Window window("tree");
  HorizontalBox row;
  {
    Button open("Open", [token] { ++*token; });
    HorizontalRange slider(0, 128);
    slider.on_value_change([token](int32_t v) { *token += v; });
    row.append(open);
    row.append(slider);
  }
  // From here only the copies captured by the two actions keep the token alive, so the weak
  // pointer tells whether either action still exists. Both wrappers are already gone.
  token.reset();
  window.set_content(row);
  ASSERT_FALSE(watch.expired());

  // With the wrappers gone, the button and the slider can only be reached by searching the native
  // tree.
  GtkButton* open = test_support::find_button(gtk_widget_of(window), "Open");
  ASSERT_NE(open, nullptr);
  gtk_button_clicked(open);
  std::vector<GtkWidget*> scales = test_support::descendants_of_type(gtk_widget_of(window), GTK_TYPE_SCALE);
  ASSERT_EQ(scales.size(), 1u);
  gtk_range_set_value(GTK_RANGE(scales[0]), 10);
  // The click adds 1 and the slider's move from 0 to 10 adds 10, which makes 11.
  EXPECT_EQ(*watch.lock(), 11);

  // The row's wrapper is still in scope here, yet it must not keep the actions of its items alive.
  window.destroy();
  EXPECT_TRUE(watch.expired());
}

// A window that is never destroyed by hand goes with its wrapper, handlers included.
TEST_F(WidgetsTest, WindowGoesWithItsWrapper) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  {
    Window window("scoped");
    window.on_close_request([token] {});
    // The handler's captured copy is now the only owner of the token.
    token.reset();
    window.show();
    settle();
    EXPECT_NE(test_support::find_window("scoped"), nullptr);
  }
  EXPECT_EQ(test_support::find_window("scoped"), nullptr);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace cadenza::gui
