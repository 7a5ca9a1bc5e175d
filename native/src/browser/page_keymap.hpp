#pragma once
// The shortcuts the page hands to the application, as the interface sets
// them: checked, kept as one compact JSON text, and the check that a key
// reported from the page is one of them.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace velmar::browser {

struct PageKey {
  std::string combo;
  std::string action;
  bool local = false;
  bool operator==(const PageKey&) const = default;
};

inline constexpr std::size_t kMaxPageKeys = 64;

// Decodes the argument of `browser_set_keymap`; an element that does not
// decode fails the whole list with the shell's argument error text.
Result<std::vector<PageKey>, std::string> decode_keymap(const nlohmann::json& list);
// The first 64 entries, less those that break the rules, in order.
std::vector<PageKey> kept_keys(const std::vector<PageKey>& keys);
// `[{"combo":…,"action":…,"local":…},…]`, compact, keys in that order.
std::string keymap_text(const std::vector<PageKey>& keys);
// 1 to 64 ASCII letters, digits or ".".
bool valid_action(std::string_view action);

// The stored keymap text, or "[]" before the first one was set.
std::string page_keymap_json();
void store_keymap_text(std::string text);
// Whether `action` is one the application is told of: an entry of the
// current keymap that the page does not perform itself.
bool forwarded_action(std::string_view action);

}  // namespace velmar::browser
