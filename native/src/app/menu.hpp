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

// Sets an empty menu bar as the application's. A window takes the bar it
// shows from the application once, when it is first shown, so the bar must
// be there before the window `main`; install_menu fills it in later.
void reserve_menu_bar(GtkApplication* gtk_app);

// Builds the menu with its actions and default accelerators into the bar
// reserved above (setting it as the application menu when none was) and
// registers MenuAcceleratorState.
Result<Ok, std::string> install_menu(App& app, GtkApplication* gtk_app);

// What picking (or the shortcut of) an item does.
void handle_menu_event(App& app, const std::string& id);

catalogue::Answer menu_set_recording(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args);
catalogue::Answer menu_set_accelerators(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args);

}  // namespace velmar::app
