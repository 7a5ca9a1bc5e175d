#include "skool/site.hpp"

#include <string>

namespace velmar::skool {

bool is_skool_cookie_domain(std::optional<std::string_view> domain) {
  if (!domain) return false;
  std::string_view rest = *domain;
  while (rest.starts_with('.')) rest.remove_prefix(1);
  if (rest.empty()) return false;
  std::string lower(rest);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::string below = "." + std::string(kCookieDomain);
  return lower == kCookieDomain || (lower.size() > below.size() && lower.ends_with(below));
}

}  // namespace velmar::skool
