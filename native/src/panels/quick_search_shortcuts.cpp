/*
 * Turns shortcut texts into key combinations and keeps a state word for each text. A new
 * configuration or a change of suspension runs apply(), which drops the old grabs, parses each
 * text again and grabs what it can. Right-Super combinations are collected on the way and handed
 * over as one list by update_watch(), which also sends the status. Presses come back through
 * pressed() and reach the panel unless the shortcuts are suspended.
 */
#include "panels/quick_search_shortcuts.hpp"

#include <algorithm>

#include "panels/quick_search_documents.hpp"

namespace velmar::panels {

// Built once, on the first call. The views point at string literals, so they stay valid for the
// life of the program.
const std::vector<std::pair<std::string_view, std::string_view>>& shortcut_key_names() {
  static const std::vector<std::pair<std::string_view, std::string_view>> table = [] {
    static const char* const letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                          "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    static const char* const upper[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                        "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const char* const functions[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",
                                            "F8",  "F9",  "F10", "F11", "F12", "F13", "F14",
                                            "F15", "F16", "F17", "F18", "F19", "F20"};
    std::vector<std::pair<std::string_view, std::string_view>> t;
    for (int i = 0; i < 26; ++i) t.emplace_back(upper[i], letters[i]);  // lower case: the unshifted keysym
    for (const char* d : digits) t.emplace_back(d, d);
    for (const char* f : functions) t.emplace_back(f, f);
    const std::pair<std::string_view, std::string_view> rest[] = {
        {"Left", "Left"},       {"Right", "Right"},        {"Up", "Up"},        {"Down", "Down"},
        {"[", "bracketleft"},   {"]", "bracketright"},     {",", "comma"},      {".", "period"},
        {"/", "slash"},         {";", "semicolon"},        {"'", "apostrophe"}, {"`", "grave"},
        {"-", "minus"},         {"=", "equal"},            {"\\", "backslash"}, {"Enter", "Return"},
        {"Tab", "Tab"},         {"Space", "space"},        {"Backspace", "BackSpace"},
        {"Delete", "Delete"},   {"Escape", "Escape"},      {"Home", "Home"},    {"End", "End"},
        {"PageUp", "Prior"},    {"PageDown", "Next"},
    };
    t.insert(t.end(), std::begin(rest), std::end(rest));
    return t;
  }();
  return table;
}

namespace {

std::optional<std::string_view> keysym_for(std::string_view key) {
  const auto& table = shortcut_key_names();
  const auto it = std::find_if(table.begin(), table.end(), [&](const auto& row) { return row.first == key; });
  if (it == table.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint32_t> modifier_mask(std::string_view name) {
  if (name == "Ctrl") return kControlMask;
  if (name == "Alt") return kMod1Mask;
  if (name == "Shift") return kShiftMask;
  if (name == "Cmd") return kMod4Mask;
  return std::nullopt;
}

// Returns at least one part, and keeps empty ones: "Ctrl+" gives "Ctrl" and "", and the empty key
// name then fails the lookup. The views point into the caller's text.
std::vector<std::string_view> split_at_plus(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto plus = text.find('+');
    parts.push_back(text.substr(0, plus));
    if (plus == std::string_view::npos) return parts;
    text.remove_prefix(plus + 1);
  }
}

}  // namespace

// The key is looked up before the modifiers, and a lone key such as "K" is refused. "Ctrl+Shift+K"
// gives the keysym "k" and the mask 4 | 1 = 5.
std::optional<ShortcutCombo> parse_shortcut(std::string_view text) {
  const auto parts = split_at_plus(text);
  if (parts.size() < 2) return std::nullopt;
  const auto keysym = keysym_for(parts.back());
  if (!keysym) return std::nullopt;
  ShortcutCombo combo{std::string(text), std::string(*keysym), 0, ShortcutKind::grab};
  // RightCmd and Fn count only as the sole modifier. In a longer text such as "Ctrl+Fn+K" they
  // reach the loop below, where modifier_mask() does not know them and the whole text is refused.
  if (parts.size() == 2 && parts[0] == "RightCmd") {
    combo.kind = ShortcutKind::right_command;
    return combo;
  }
  if (parts.size() == 2 && parts[0] == "Fn") {
    combo.kind = ShortcutKind::fn;
    return combo;
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto mask = modifier_mask(parts[i]);
    if (!mask) return std::nullopt;
    combo.modifiers |= *mask;
  }
  return combo;
}

std::optional<std::vector<std::string>> configured_shortcuts(const Json& config) {
  if (!config.is_object()) return std::nullopt;
  return parse_quick_search_config(config).shortcuts;
}

// Sends no status: the panel's owner may already be in its own destructor, so only the keyboard
// side is touched here.
QuickSearchShortcuts::~QuickSearchShortcuts() {
  keys_.release_all();
  keys_.watch_right_super({});
}

void QuickSearchShortcuts::configure(const Json& config) {
  auto shortcuts = configured_shortcuts(config);
  // No list leaves the grabs and states alone, whereas an empty array is a list and clears them
  // all.
  if (!shortcuts) return;
  shortcuts_ = std::move(*shortcuts);
  apply();
}

void QuickSearchShortcuts::set_suspended(bool suspended) {
  // A repeated call with the same value neither regrabs nor reports.
  if (suspended == suspended_) return;
  suspended_ = suspended;
  apply();
}

// Checked here as well as in apply(), so that a press delivered after suspension does not open the
// panel.
void QuickSearchShortcuts::pressed() {
  if (!suspended_) panel_.toggle();
}

void QuickSearchShortcuts::request_access() { update_watch(); }

// Old grabs go first, so a combination that stays configured is requested afresh and its state
// reflects the new answer. Status is sent once, at the end, when every text has its state.
void QuickSearchShortcuts::apply() {
  keys_.release_all();
  states_.clear();
  right_super_.clear();
  for (const auto& text : shortcuts_) {
    const auto combo = parse_shortcut(text);
    if (!combo) {
      states_[text] = "invalid";
    } else if (combo->kind == ShortcutKind::fn) {
      // The Fn key is handled by the keyboard itself and never reaches the
      // server, so nothing can serve it.
      states_[text] = "unavailable";
    } else if (combo->kind == ShortcutKind::right_command) {
      // No state yet: it depends on whether the watch succeeds, which update_watch() finds out for
      // the whole list at once.
      right_super_.push_back(*combo);
    } else if (suspended_) {
      states_[text] = "suspended";
    } else {
      states_[text] = keys_.grab(*combo) ? "active" : "taken";
    }
  }
  update_watch();
}

// While suspended the watch gets an empty list, but right_super_ keeps the combinations for their
// states and for later calls. The answer still tells whether raw keys can be reported, so
// "unavailable" takes precedence over "suspended".
void QuickSearchShortcuts::update_watch() {
  const bool watching = keys_.watch_right_super(suspended_ ? std::vector<ShortcutCombo>{} : right_super_);
  for (const auto& combo : right_super_) {
    states_[combo.text] = !watching ? "unavailable" : suspended_ ? "suspended" : "active";
  }
  panel_.emit_status(status());
}

Json QuickSearchShortcuts::status() const {
  Json shortcuts = Json::object();
  for (const auto& [text, state] : states_) shortcuts[text] = state;
  return Json{{"shortcuts", std::move(shortcuts)}, {"accessibility", true}};
}

}  // namespace velmar::panels
