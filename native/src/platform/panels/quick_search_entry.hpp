#pragma once
// The Quick Search panel's entry points: the one controller of the process
// and its window, created on the first install and kept until the process
// ends. Main thread only; the bridge posts its calls there. Before the
// install every entry point but the install does nothing.
#include <functional>
#include <memory>

#include "panels/quick_search_bridge.hpp"
#include "panels/quick_search_controller.hpp"
#include "panels/quick_search_keyboard.hpp"
#include "platform/panels/quick_search_panel.hpp"

namespace velmar::platform {

// Stores the callback (replacing an earlier one); creates the controller
// on the first call only.
void velmar_quick_search_install(panels::QuickSearchEmit emit);
void velmar_quick_search_configure(const char* json);
void velmar_quick_search_set_results(const char* json);
void velmar_quick_search_set_suspended(bool suspended);
// Builds the panel on the first showing.
void velmar_quick_search_show();
// The global shortcut's press: hides the panel that has the keyboard,
// shows it otherwise.
void velmar_quick_search_toggle();
void velmar_quick_search_request_access();

// The shared controller, null before the install.
panels::QuickSearchController* quick_search_controller();
// The panel's window, null before the first showing.
QuickSearchPanelWindow* quick_search_window();

// Before the install: how choosing a row brings the application's own
// window forward, and the monitors the panel opens on.
struct QuickSearchHooks {
  std::function<void()> restore_app;
  std::shared_ptr<panels::MonitorSource> monitors;  // the GDK monitors when null
};
void set_quick_search_hooks(QuickSearchHooks hooks);

// The global shortcuts of this display joined to the panel: what the page
// configures is grabbed, a press toggles the panel and the grabs' states go
// out in its status. Null when the display is not an X11 one. Every grab is
// released when the returned object goes; the controller then serves no
// shortcut until the next one starts.
class X11GlobalKeys;
class QuickSearchShortcutKeys {
 public:
  ~QuickSearchShortcutKeys();
  // Releases every grab now; quitting calls it once the window is gone, so
  // a press can no longer open the panel.
  void stop();

 private:
  friend std::shared_ptr<QuickSearchShortcutKeys> start_quick_search_shortcuts();
  std::unique_ptr<X11GlobalKeys> keys_;
  std::unique_ptr<panels::QuickSearchKeyboard> join_;
};
std::shared_ptr<QuickSearchShortcutKeys> start_quick_search_shortcuts();

// The bridge's panel: each call posted to the main loop's entry points.
std::shared_ptr<panels::QuickSearchPanel> make_main_loop_quick_search();

}  // namespace velmar::platform
