#pragma once
// One-time setup of the windowed application, run inside the event loop
// once the window `main` exists.
#include <gtk/gtk.h>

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

// Takes the instance lock, registers the process-wide states, queues the
// command-line paths and sets the menu. An error stops the application.
Result<Ok, std::string> setup(App& app, GtkApplication* gtk_app, const LaunchArgs& launch);

}  // namespace velmar::app
