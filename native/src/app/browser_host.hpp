#pragma once
// Registers the browser's views over the window `main` as the browser's host.
#include "app/app.hpp"
#include "app/shell/gtk_shell.hpp"

namespace velmar::app {

void register_browser_host(App& app, GtkShell& shell);

}  // namespace velmar::app
