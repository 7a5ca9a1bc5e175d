#pragma once
// Joins the Quick Search controller to the global shortcuts: the texts the
// page configures are grabbed, a press toggles the panel, suspending
// releases the grabs, and every change ends with the states in the
// controller's status report. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "panels/quick_search_controller.hpp"
#include "panels/quick_search_shortcuts.hpp"

namespace velmar::panels {

class QuickSearchKeyboard : public QuickSearchShortcutLayer, private QuickSearchToggle {
 public:
  using States = std::map<std::string, std::string>;
  // `keys` must outlive this; every grab is released when this goes.
  QuickSearchKeyboard(GlobalKeyGrabs& keys, std::function<void()> toggle, std::function<void(States)> states);

  void apply(const std::vector<std::string>& shortcuts) override;
  void set_suspended(bool suspended) override;
  // Grabbing keys needs no permission: the watch is taken again and the
  // status reported.
  void request_access() override;
  // A grabbed combination was pressed.
  void pressed() { shortcuts_.pressed(); }

 private:
  void toggle() override;
  void emit_status(const Json& payload) override;

  std::function<void()> toggle_;
  std::function<void(States)> states_;
  QuickSearchShortcuts shortcuts_;
};

}  // namespace velmar::panels
