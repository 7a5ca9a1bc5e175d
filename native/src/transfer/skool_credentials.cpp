#include "transfer/skool_credentials.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace velmar::transfer {

namespace {

constexpr std::array<std::string_view, 3> kExact{"authtoken", "clientid", "awswaftoken"};
constexpr std::array<std::string_view, 6> kContains{"cookie", "session", "token", "credential", "password", "secret"};

// The name lower-cased with only its letters and digits. The two letters
// outside ASCII whose lower case is an ASCII one (the Kelvin sign and the
// dotted capital I) count as that letter, as full lower-casing makes them.
std::string reduced(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (name.substr(i, 3) == "\xE2\x84\xAA") {
      out += 'k';
      i += 2;
    } else if (name.substr(i, 2) == "\xC4\xB0") {
      out += 'i';
      i += 1;
    }
  }
  return out;
}

bool is_credential(std::string_view name) {
  if (name.starts_with("skool")) name.remove_prefix(5);
  return std::find(kExact.begin(), kExact.end(), name) != kExact.end() ||
         std::any_of(kContains.begin(), kContains.end(), [&](std::string_view w) { return name.find(w) != name.npos; });
}

void scrub(Json& value, bool under_skool) {
  if (value.is_array()) {
    for (Json& item : value) scrub(item, under_skool);
    return;
  }
  if (!value.is_object()) return;
  for (auto it = value.begin(); it != value.end();) {
    const std::string name = reduced(it.key());
    const bool skool = under_skool || name.starts_with("skool");
    if (skool && is_credential(name)) {
      it = value.erase(it);
      continue;
    }
    scrub(*it, skool);
    ++it;
  }
}

}  // namespace

void drop_skool_credentials(Json& value) { scrub(value, false); }

}  // namespace velmar::transfer
