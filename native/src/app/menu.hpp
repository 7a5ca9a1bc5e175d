#pragma once
// The application menu: its items only send events to the page, which acts.
#include <gtk/gtk.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "app/app.hpp"

namespace velmar::app {

// The seven items whose shortcuts the page may re-bind, by id, with their labels.
struct MenuAcceleratorState {
  GtkApplication* gtk_app = nullptr;
  std::mutex mutex;
  std::map<std::string, std::string> labels;
};

// True while the page records a shortcut: re-bindable items then report
// their activation instead of acting.
std::atomic<bool>& menu_recording();

// Builds the menu with its actions and default accelerators, sets it as the
// application menu and registers MenuAcceleratorState. A window takes the
// application's menu bar once, when it is first shown: run it before the
// window `main` exists.
Result<Ok, std::string> install_menu(App& app, GtkApplication* gtk_app);

// What picking (or the shortcut of) an item does.
void handle_menu_event(App& app, const std::string& id);

catalogue::Answer menu_set_recording(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args);
catalogue::Answer menu_set_accelerators(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args);

}  // namespace velmar::app
