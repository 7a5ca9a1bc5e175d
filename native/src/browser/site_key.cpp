#include "browser/site_key.hpp"

#include "browser/web_address.hpp"

namespace velmar::browser {

std::optional<std::string> site_key(std::string_view url) {
  auto address = parse_web_address(url);
  if (!address || address->host.empty()) return std::nullopt;
  std::string host = address->host;
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (host.rfind("www.", 0) == 0) host.erase(0, 4);
  return host;
}

}  // namespace velmar::browser
