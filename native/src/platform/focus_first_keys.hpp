#pragma once
// Key order in a window that holds web views. A view hands each key to its
// page asynchronously and dispatches a key the page left alone once more;
// GTK's own order runs the window's shortcuts before the focus sees a key,
// so a shortcut would act while keys typed before it are still on their way
// to the page. Here the focus sees every key first: a shortcut acts once the
// page has seen all earlier keys and left this one, and not at all when the
// page took it.
#include <gtk/gtk.h>

namespace velmar::platform {

// An application window that gives each key press to its focus first and
// runs its shortcuts (accelerators, mnemonics, the application's
// accelerators, F10 for the menu bar) only for a press nothing took.
// Handlers connected to the window's key presses still come before both. A
// focused view whose page has stopped answering gets no first say: the
// window's shortcuts act at once, Quit among them. Nor does a view that is
// composing (a dead key or Compose waiting for its letter): its input method
// would take a shortcut pressed meanwhile, and neither page nor window would
// see it.
GtkWidget* focus_first_window_new(GtkApplication* app);

}  // namespace velmar::platform
