#pragma once
// The capture area at the top of a tray card while quick capture is open
// on its display: the name field laid over the card, the pencil, the
// destination chip with its "Create In" menu and the key hints. Positions
// come from panels/quick_capture in the area's y-up coordinates and are
// turned into the tray window's (y-down) here.
#include <gtk/gtk.h>

namespace velmar::platform {

struct Attachment;

// The field and its container, inside the tray's window.
void attach_capture_view(Attachment& tray);
// Puts the field over the capture area, shown only while capture is open.
void layout_capture_view(Attachment& tray);
void refresh_capture_placeholder(Attachment& tray);
void draw_capture_view(cairo_t* cr, const Attachment& tray);
// A press in the capture area: the chip opens the destinations, and the
// typing focus goes to the field. False outside the area.
bool capture_view_pressed(Attachment& tray, GdkEventButton* event);
void capture_view_pointer_moved(Attachment& tray, double x, double y);
void capture_view_pointer_left(Attachment& tray);
// Empties the field and takes the typing focus from it.
void clear_capture_field(Attachment& tray);
// Makes the tray the focused window with the typing in its field.
void focus_capture_field(Attachment& tray);

}  // namespace velmar::platform
