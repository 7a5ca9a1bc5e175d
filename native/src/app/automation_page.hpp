#pragma once
// The automation bridge, wired to this application's window and events.
#include "app/app.hpp"

namespace velmar::app {

// Registers the bridge state (off until switched on) and the agent runs'
// states, and starts the bridge when VELMAR_MCP_ENABLED is "1".
void start_automation(App& app, const std::filesystem::path& config_dir);
// The page of the window `main` is starting over (a load or a crash of its
// web process): requests of the old page are void and nothing is admitted
// until the new page says it is ready.
void automation_page_gone(App& app);
// The one stop for all AI work that is running: dictation and read-back,
// agent runs (image generation included) and their pending tool requests.
// Nothing is torn down; new work may start afterwards.
void cancel_ai_work(App& app);
// At exit: agent runs are stopped (their kept sign-in folders removed),
// then automation is switched off: pending tools get their answer and the
// socket files go away.
void stop_automation(App& app);

}  // namespace velmar::app
