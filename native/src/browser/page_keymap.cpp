/*
 * Turns the interface's JSON list of shortcuts into typed entries, drops the ones that break the
 * rules, and writes the rest as text held in shared state. The steps are separate calls meant to
 * run in that order: decode, keep, write, store; none of them calls the next. The check for a key
 * reported by the page reads the stored text back each time, so a new keymap counts from the next
 * check on.
 */
#include "browser/page_keymap.hpp"

#include "browser/shared.hpp"
#include "support/json_bounded.hpp"

namespace velmar::browser {

namespace {

std::string invalid(const std::string& inner) {
  return "invalid args `keymap` for command `browser_set_keymap`: " + inner;
}

// Takes 1 to 40 bytes of visible ASCII. Space (32) fails, and so does any other alphabet, since
// its UTF-8 bytes are 128 or above.
bool valid_combo(std::string_view combo) {
  if (combo.empty() || combo.size() > 40) return false;
  for (unsigned char c : combo)
    if (c < 33 || c > 126) return false;
  return true;
}

}  // namespace

// Checks only shape and types, and stops at the first error without returning the entries already
// read. Lengths and characters are left to `kept_keys`, and fields with other names are ignored.
Result<std::vector<PageKey>, std::string> decode_keymap(const nlohmann::json& list) {
  if (!list.is_array()) return fail(invalid("expected a list"));
  std::vector<PageKey> keys;
  for (const auto& entry : list) {
    if (!entry.is_object()) return fail(invalid("expected an object"));
    PageKey key;
    // The pairs point into `key`, so the loop fills its fields directly, and `key` may be moved
    // away only after it. Their order decides which error is reported: an empty object fails on
    // `combo`.
    const std::pair<const char*, std::string*> texts[] = {{"combo", &key.combo}, {"action", &key.action}};
    for (const auto& [name, slot] : texts) {
      auto it = entry.find(name);
      if (it == entry.end()) return fail(invalid(std::string("missing field `") + name + "`"));
      if (!it->is_string()) return fail(invalid(std::string("field `") + name + "` expected a string"));
      *slot = it->get<std::string>();
    }
    auto local = entry.find("local");
    if (local == entry.end()) return fail(invalid("missing field `local`"));
    // Nothing is converted: 0, 1 or "true" fails here.
    if (!local->is_boolean()) return fail(invalid("field `local` expected a boolean"));
    key.local = local->get<bool>();
    keys.push_back(std::move(key));
  }
  return keys;
}

// For example "tab.close" passes, while "tab-close" and an empty name do not.
bool valid_action(std::string_view action) {
  if (action.empty() || action.size() > 64) return false;
  for (char c : action) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
    if (!ok) return false;
  }
  return true;
}

// With 70 entries of which 2 among the first 64 are invalid, 62 are kept and the last 6 are never
// looked at.
std::vector<PageKey> kept_keys(const std::vector<PageKey>& keys) {
  std::vector<PageKey> kept;
  // The limit counts entries as given: a dropped one frees no slot.
  for (std::size_t i = 0; i < keys.size() && i < kMaxPageKeys; ++i)
    if (valid_combo(keys[i].combo) && valid_action(keys[i].action)) kept.push_back(keys[i]);
  return kept;
}

std::string keymap_text(const std::vector<PageKey>& keys) {
  // The ordered type keeps the members as inserted; plain nlohmann::json would sort them and put
  // `action` first.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& k : keys) list.push_back({{"combo", k.combo}, {"action", k.action}, {"local", k.local}});
  // dump throws on text that is not valid UTF-8. Entries that went through `kept_keys` are pure
  // ASCII and cannot cause that.
  return list.dump();
}

std::string page_keymap_json() {
  std::string text = copy_of(SHARED().keymap_text);
  return text.empty() ? std::string("[]") : text;
}

void store_keymap_text(std::string text) { store(SHARED().keymap_text, std::move(text)); }

bool forwarded_action(std::string_view action) {
  if (!valid_action(action)) return false;
  // The stored text was written by `keymap_text`: valid and shallow.
  const auto keys = parse_bounded(page_keymap_json());
  if (!keys.is_array()) return false;
  // One matching entry with `local` false is enough, even if another entry with the same action is
  // local. An entry without `local` counts as local and is not forwarded.
  for (const auto& k : keys)
    if (k.is_object() && k.value("action", "") == action && !k.value("local", true)) return true;
  return false;
}

}  // namespace velmar::browser
