#include "platform/accelerator.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace velmar {

namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::optional<std::string> modifier(const std::string& token) {
  // "Cmd" is the primary modifier: the Control key on Linux. "Ctrl" names
  // the other control key of the page's combinations, which the page keeps
  // on (and shows as) Super; binding it to Control would answer other keys
  // than the settings show, and clash with the "Cmd" shortcuts.
  static const std::array<std::pair<std::string_view, std::string_view>, 12> kModifiers{{
      {"cmdorctrl", "<Primary>"}, {"commandorcontrol", "<Primary>"}, {"cmd", "<Primary>"},
      {"command", "<Primary>"}, {"ctrl", "<Super>"}, {"control", "<Super>"},
      {"shift", "<Shift>"}, {"alt", "<Alt>"}, {"option", "<Alt>"}, {"super", "<Super>"},
      {"meta", "<Super>"}, {"altgr", "<Alt>"},
  }};
  for (const auto& [name, gtk] : kModifiers)
    if (token == name) return std::string(gtk);
  return std::nullopt;
}

std::string key_name(std::string_view key) {
  static const std::array<std::pair<std::string_view, std::string_view>, 24> kKeys{{
      {",", "comma"}, {".", "period"}, {"/", "slash"}, {"\\", "backslash"}, {";", "semicolon"},
      {"'", "apostrophe"}, {"[", "bracketleft"}, {"]", "bracketright"}, {"-", "minus"}, {"=", "equal"},
      {"`", "grave"}, {"plus", "plus"}, {"space", "space"}, {"enter", "Return"}, {"return", "Return"},
      {"tab", "Tab"}, {"esc", "Escape"}, {"escape", "Escape"}, {"backspace", "BackSpace"},
      {"delete", "Delete"}, {"pageup", "Page_Up"}, {"pagedown", "Page_Down"}, {"home", "Home"}, {"end", "End"},
  }};
  const std::string k = lower(key);
  for (const auto& [name, gtk] : kKeys)
    if (k == name) return std::string(gtk);
  if (k == "up" || k == "down" || k == "left" || k == "right") {
    std::string arrow = k;
    arrow[0] = static_cast<char>(std::toupper(arrow[0]));
    return arrow;
  }
  if (k.size() > 1 && k[0] == 'f' && std::all_of(k.begin() + 1, k.end(), ::isdigit)) return "F" + k.substr(1);
  return k.size() == 1 ? k : std::string(key);
}
}  // namespace

std::optional<std::string> gtk_accelerator(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // "+" is a separator except as the key itself ("CmdOrCtrl++").
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+' && i > start) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) parts.push_back(text.substr(start));
  if (parts.empty()) return std::nullopt;

  std::string result;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto m = modifier(lower(parts[i]));
    if (!m) return std::nullopt;
    result += *m;
  }
  result += key_name(parts.back());
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(result.c_str(), &key, &mods);
  if (key == 0) return std::nullopt;
  return result;
}

}  // namespace velmar
