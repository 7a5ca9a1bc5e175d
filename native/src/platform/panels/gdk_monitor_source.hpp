#pragma once
// The displays of the default GDK display as panel monitors.
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "panels/monitor_source.hpp"

namespace velmar::platform {

// Display key: the output's name (its model as GDK reports it on X11) where
// it has one, else its index. Main thread only.
std::shared_ptr<panels::MonitorSource> make_gdk_monitor_source();

// The key of the display that holds most of `window`; empty when it has
// no window on the server yet.
std::string gdk_display_key_of(GtkWidget* window);

}  // namespace velmar::platform
