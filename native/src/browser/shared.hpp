#pragma once
// The browser's one process-wide record. Each lock guards only its own
// field and is never held across a call into the views or an emission.
#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browser/bounds.hpp"
#include "browser/menu_project.hpp"
#include "browser/page_state.hpp"
#include "catalogue/command_context.hpp"
#include "support/guarded.hpp"

namespace velmar::browser {

// A poisoned lock is used as it stands: no browser operation fails on it.
template <class T>
T copy_of(Guarded<T>& field) {
  return *field.with([](T& v) { return v; }, true);
}
template <class T>
void store(Guarded<T>& field, T value) {
  (void)field.with([&](T& v) { v = std::move(value); return true; }, true);
}
// Stores `value` unless it equals the stored one; true when it changed.
template <class T>
bool replace_if_changed(Guarded<T>& field, const T& value) {
  return *field.with([&](T& v) {
    if (v == value) return false;
    v = value;
    return true;
  }, true);
}

struct BrowserShared {
  // The application, set by the first show; it lives until the process ends.
  std::atomic<catalogue::CommandContext*> app{nullptr};
  Guarded<std::optional<Bounds>> bounds;
  std::atomic<std::uint64_t> generation{0};
  Guarded<BrowserState> state;
  std::atomic<bool> shown{false};
  std::atomic<bool> controls_held{false};
  std::atomic<bool> controls_revealed{false};
  std::atomic<bool> fullscreen{false};
  std::atomic<bool> page_muted{false};
  // The page keymap as compact JSON; empty until the interface sets one.
  Guarded<std::string> keymap_text;
  // Applications whose app links open without asking, by desktop id.
  Guarded<std::set<std::string>> trusted_apps;
  // Sites (lower case) whose pages open in the outside browser, in order.
  Guarded<std::vector<std::string>> external_sites;
  // True from the start of an app-link offer until it ends.
  std::atomic<bool> app_link_prompt_open{false};
  // The desktop id of the user's chosen outside browser; empty for none.
  Guarded<std::string> external_browser;
  // Addresses handed to the app, oldest first, waiting for the interface.
  Guarded<std::deque<std::string>> incoming_urls;
  // Site keys whose pages play no sound; this run only.
  Guarded<std::set<std::string>> muted_sites;
  // The page view's colours as an `Appearance` value; 0 follows the system.
  std::atomic<std::uint8_t> appearance{0};
  // Quick-link keys of the interface's quick links.
  Guarded<std::set<std::string>> quick_links;
  // The interface's projects, in its order, as the page menu lists them.
  Guarded<std::vector<MenuProject>> projects;
};

// Made on first use, never dropped.
BrowserShared& SHARED();

}  // namespace velmar::browser
