#pragma once
// The application menu: its items only send events to the page, which acts.
#include <gtk/gtk.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "app/app.hpp"
#include "skool/menu_state.hpp"

namespace velmar::app {

// The check item "Skool posting" over its action, with a copy of its mark
// that a task may read without waiting for the main thread.
class ActionCheckItem final : public skool::CheckMenuItem {
 public:
  ActionCheckItem(GtkApplication* gtk_app, const char* id) : gtk_app_(gtk_app), id_(id) {}
  void set_enabled(bool enabled) override;
  void set_checked(bool checked) override;
  bool checked() const override { return mark_.load(); }
  // The user chose the item: its mark flips before anything reads it.
  void flip() { set_checked(!checked()); }

 private:
  GtkApplication* gtk_app_;
  const char* id_;
  std::atomic<bool> mark_{false};
};

// The seven items whose shortcuts the page may re-bind, by id, with their labels.
struct MenuAcceleratorState {
  GtkApplication* gtk_app = nullptr;
  std::mutex mutex;
  std::map<std::string, std::string> labels;
  std::shared_ptr<ActionCheckItem> skool_posting;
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
