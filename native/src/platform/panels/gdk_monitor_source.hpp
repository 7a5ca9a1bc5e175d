#pragma once
// The displays of the default GDK display as panel monitors.
#include <memory>

#include "panels/monitor_source.hpp"

namespace velmar::platform {

// Display key: the output's name (its model as GDK reports it on X11) where
// it has one, else its index. Main thread only.
std::shared_ptr<panels::MonitorSource> make_gdk_monitor_source();

}  // namespace velmar::platform
