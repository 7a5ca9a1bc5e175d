#pragma once
// Quick Search's global shortcuts: the texts the page configures, what each
// one means on the keyboard, and the state each one is in. The keyboard
// itself (grabbing keys, watching the right Super key) is the platform's,
// behind `GlobalKeyGrabs`; the panel's side is behind `QuickSearchToggle`.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace velmar::panels {

// X modifier masks, so this table needs no X headers.
inline constexpr std::uint32_t kShiftMask = 1u << 0;
inline constexpr std::uint32_t kControlMask = 1u << 2;
inline constexpr std::uint32_t kMod1Mask = 1u << 3;  // Alt
inline constexpr std::uint32_t kMod4Mask = 1u << 6;  // Super, the Command key's place

enum class ShortcutKind {
  grab = 0,           // modifiers and a key, grabbed on the root window
  right_command = 1,  // the right Super key held alone, then the key
  fn = 2,             // Fn never reaches X clients
};

struct ShortcutCombo {
  std::string text;         // exactly as configured; the key of the states
  std::string keysym_name;  // the X keysym the key name stands for
  std::uint32_t modifiers = 0;  // X modifier mask; 0 for the other kinds
  ShortcutKind kind = ShortcutKind::grab;
  bool operator==(const ShortcutCombo&) const = default;
};

// The 81 key names the page may use, each with its X keysym name, in
// table order.
const std::vector<std::pair<std::string_view, std::string_view>>& shortcut_key_names();

// Modifier names and a key name joined by "+", the key last; names are
// case-sensitive. None when the text does not parse.
std::optional<ShortcutCombo> parse_shortcut(std::string_view text);

// The configuration's "shortcuts" when it is an array: its first four
// texts of at most 40 UTF-16 units, in order. None when it is missing or
// not an array (the shortcuts stay as they are).
std::optional<std::vector<std::string>> configured_shortcuts(const Json& config);

// The server's keyboard, as the shortcuts use it.
class GlobalKeyGrabs {
 public:
  virtual ~GlobalKeyGrabs() = default;
  // Grabs the combination whatever the lock keys are; false when the
  // server refuses it because another client holds it.
  virtual bool grab(const ShortcutCombo& combo) = 0;
  virtual void release_all() = 0;
  // Serves these right-Super combinations from now on (none: stop); false,
  // whatever the list, when the server cannot report the keyboard's raw
  // keys.
  virtual bool watch_right_super(const std::vector<ShortcutCombo>& combos) = 0;
};

// What the shortcuts need of the Quick Search panel: show or hide it, and
// hand the page the shortcuts' status event.
class QuickSearchToggle {
 public:
  virtual ~QuickSearchToggle() = default;
  virtual void toggle() = 0;
  virtual void emit_status(const Json& payload) = 0;
};

// The configured shortcuts and their states; every change regrabs them all
// and ends with a status event. Main thread only.
class QuickSearchShortcuts {
 public:
  QuickSearchShortcuts(GlobalKeyGrabs& keys, QuickSearchToggle& panel) : keys_(keys), panel_(panel) {}
  ~QuickSearchShortcuts();
  QuickSearchShortcuts(const QuickSearchShortcuts&) = delete;
  QuickSearchShortcuts& operator=(const QuickSearchShortcuts&) = delete;

  // Takes the configuration's shortcut list, if it carries one.
  void configure(const Json& config);
  void set_suspended(bool suspended);
  // The page asks for the permission the shortcuts need. X clients need
  // none, so the right-Super watch is simply taken again (it may work now
  // where it did not before) and the status reported.
  void request_access();
  // A grabbed or watched combination was pressed.
  void pressed();

  // {"shortcuts": text to state word, "accessibility": true}; X clients
  // need no permission to grab keys.
  Json status() const;
  bool suspended() const { return suspended_; }

 private:
  void apply();
  // Watches the right-Super shortcuts (none while suspended), gives them
  // their states, and reports the status.
  void update_watch();

  GlobalKeyGrabs& keys_;
  QuickSearchToggle& panel_;
  bool suspended_ = false;
  std::vector<std::string> shortcuts_;
  std::map<std::string, std::string> states_;
  std::vector<ShortcutCombo> right_super_;  // the parsed right-Super shortcuts, in configured order
};

}  // namespace velmar::panels
