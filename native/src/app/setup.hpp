#pragma once
// One-time setup of the windowed application, run inside the event loop
// once the window `main` exists.
#include <string>
#include <vector>

#include "app/app.hpp"

namespace velmar::app {

struct LaunchArgs {
  std::vector<std::string> args;  // the program path included
  std::string cwd;
  // Started by the relaunch after an update: the old instance may still be
  // exiting, so the instance lock is waited for.
  bool relaunched = false;
};

// Registers the desktop's dialogs, launcher and file manager, which the file
// commands reach as process-wide states. Runs before the window exists, as
// its page may call them before setup() has run.
void register_desktop_services(StateRegistry& states);

// Takes the instance lock, registers the process-wide states and queues the
// command-line paths. An error stops the application.
Result<Ok, std::string> setup(App& app, const LaunchArgs& launch);

}  // namespace velmar::app
