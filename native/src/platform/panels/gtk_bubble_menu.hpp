#pragma once
// The bubble's context menu drawn as a GtkMenu from its data; every choice
// comes back as the data item it was built from.
#include <gtk/gtk.h>

#include <functional>

#include "panels/bubble_menu.hpp"

namespace velmar::platform {

// What this desktop offers the menu: X11 cannot keep a window out of a
// screen recording, so that item is greyed with the reason.
panels::MenuPlatform bubble_menu_platform();

// A floating menu (owned by the caller, to be destroyed) whose items call
// `chosen` with their item of `menu`, which must outlive the widget.
GtkWidget* build_gtk_bubble_menu(const panels::BubbleMenu& menu,
                                 std::function<void(const panels::MenuItem&)> chosen);

}  // namespace velmar::platform
