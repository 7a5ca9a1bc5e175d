/*
 * Passes configured texts to QuickSearchShortcuts as a small JSON configuration and turns its
 * calls back into the two callbacks, either of which may be empty.
 */
#include "panels/quick_search_keyboard.hpp"

namespace velmar::panels {

// The shortcuts member is declared last, so its destructor releases the grabs while the callbacks
// still exist.
QuickSearchKeyboard::QuickSearchKeyboard(GlobalKeyGrabs& keys, std::function<void()> toggle,
                                         std::function<void(States)> states)
    : toggle_(std::move(toggle)), states_(std::move(states)), shortcuts_(keys, *this) {}

void QuickSearchKeyboard::apply(const std::vector<std::string>& shortcuts) {
  shortcuts_.configure(Json{{"shortcuts", shortcuts}});
}

void QuickSearchKeyboard::set_suspended(bool suspended) { shortcuts_.set_suspended(suspended); }

void QuickSearchKeyboard::request_access() { shortcuts_.request_access(); }

void QuickSearchKeyboard::toggle() {
  if (toggle_) toggle_();
}

// A fresh map is built per report, so texts dropped from the configuration vanish from it.
void QuickSearchKeyboard::emit_status(const Json& payload) {
  States states;
  for (const auto& [text, state] : payload.at("shortcuts").items()) states[text] = state.get<std::string>();
  if (states_) states_(std::move(states));
}

}  // namespace velmar::panels
