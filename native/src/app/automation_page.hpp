#pragma once
// The automation bridge, wired to this application's window and events.
#include "app/app.hpp"

namespace velmar::app {

// Registers the bridge state (off until switched on) and starts it when
// VELMAR_MCP_ENABLED is "1".
void start_automation(App& app, const std::filesystem::path& config_dir);
// Switches automation off at exit: pending tools get their answer and the
// socket files go away.
void stop_automation(App& app);

}  // namespace velmar::app
