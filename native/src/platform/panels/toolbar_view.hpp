#pragma once
// The toolbar panel's buttons: drawn from the bubble's state, hovered with
// their tool tips, and clicked into the bubble's actions. Coordinates in
// and out are the toolbar window's (y-down).
#include <gtk/gtk.h>

namespace velmar::platform {

struct Attachment;

void draw_toolbar_buttons(cairo_t* cr, const Attachment& bar);
void toolbar_pointer_moved(Attachment& bar, double x, double y);
void toolbar_pointer_left(Attachment& bar);
void toolbar_pressed(Attachment& bar, double x, double y);
void toolbar_released(Attachment& bar, double x, double y);

}  // namespace velmar::platform
