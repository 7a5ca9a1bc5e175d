#pragma once
// Global shortcuts on X11: key grabs on the root window, taken for every
// state of the lock keys, and the right Super key watched through the
// input extension's raw key events. Main thread only; a press reaches
// `pressed` on the main thread after the key event has been dealt with.
#include <functional>
#include <memory>

#include "panels/quick_search_shortcuts.hpp"

namespace velmar::platform {

class X11GlobalKeys : public panels::GlobalKeyGrabs {
 public:
  // None when the default display is not an X11 one.
  static std::unique_ptr<X11GlobalKeys> create(std::function<void()> pressed);
  ~X11GlobalKeys() override;

  bool grab(const panels::ShortcutCombo& combo) override;
  void release_all() override;
  bool watch_right_super(const std::vector<panels::ShortcutCombo>& combos) override;

  struct State;

 private:
  explicit X11GlobalKeys(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace velmar::platform
