/*
 * Wraps a GtkBox whose orientation is fixed at construction; children are packed from the start
 * and fill their share of the space until keep_from_expanding changes their packing.
 */
#include "gui/box.h"

#include "gui/gtk_native.h"

namespace cadenza::gui {

Box::Box(bool horizontal)
    : Widget(std::make_unique<Native>(
          gtk_box_new(horizontal ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL, 0))) {}

void Box::append(Widget& widget) {
  gtk_box_pack_start(GTK_BOX(gtk_widget_of(*this)), gtk_widget_of(widget), TRUE, TRUE, 0);
}

void Box::keep_from_expanding(Widget& widget) {
  // The call sets every packing value, so padding 0 and GTK_PACK_START repeat what append chose.
  gtk_box_set_child_packing(GTK_BOX(gtk_widget_of(*this)), gtk_widget_of(widget), FALSE, FALSE, 0, GTK_PACK_START);
}

void Box::set_spacing(int pixels) { gtk_box_set_spacing(GTK_BOX(gtk_widget_of(*this)), pixels); }

int Box::spacing() const { return gtk_box_get_spacing(GTK_BOX(gtk_widget_of(*this))); }

}  // namespace cadenza::gui
