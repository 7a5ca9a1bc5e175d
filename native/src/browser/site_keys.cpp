/*
 * Turns approved web addresses into lookup texts of three kinds: the host, the page, and a list
 * for matching. One parsing step prepares the parts for all of them, so they agree on which
 * addresses have keys and on how a host is written.
 */
#include "browser/site_keys.hpp"

#include "browser/web_address.hpp"

namespace velmar::browser {

namespace {

struct KeyParts {
  std::string host;  // lower case, without one leading "www."
  std::string port;  // ":" and the port, or empty for the default
  std::string path;
  std::optional<std::string> query;
};

std::optional<KeyParts> key_parts(std::string_view url) {
  auto address = parse_web_address(url);
  if (!address || address->host.empty()) return std::nullopt;
  KeyParts parts;
  for (char c : address->host) parts.host += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (parts.host.starts_with("www.")) parts.host.erase(0, 4);
  if (!address->port.empty()) parts.port = ":" + address->port;
  parts.path = address->path;
  parts.query = address->query;
  return parts;
}

// An opening bracket marks an IPv6 host; a host of digits and dots alone is taken as IPv4. Such
// hosts have no parent domains.
bool is_address_literal(const std::string& host) {
  if (host.starts_with("[")) return true;
  return host.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

std::optional<std::string> site_key(std::string_view url) {
  auto parts = key_parts(url);
  if (!parts) return std::nullopt;
  return parts->host;
}

std::optional<std::string> quick_link_key(std::string_view url) {
  auto parts = key_parts(url);
  if (!parts) return std::nullopt;
  // A path of "/x//" becomes "/x", and "/" becomes empty, so a site's root has one key with or
  // without the slash.
  std::string path = parts->path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  std::string key = parts->host + parts->port + path;
  if (parts->query && !parts->query->empty()) key += "?" + *parts->query;
  return key;
}

std::vector<std::string> page_match_keys(std::string_view url) {
  auto parts = key_parts(url);
  auto first = quick_link_key(url);
  if (!parts || !first) return {};
  std::vector<std::string> keys{*first};
  // Holds where each label begins: shop.example.com gives 0, 5 and 13. The last loop leaves out
  // the final start, so there are keys for shop.example.com and example.com but not for com.
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < parts->host.size(); ++i)
    if (parts->host[i] == '.') starts.push_back(i + 1);
  if (is_address_literal(parts->host) || starts.size() < 2) {
    keys.push_back("site:" + parts->host + parts->port);
    return keys;
  }
  for (std::size_t i = 0; i + 1 < starts.size(); ++i)
    keys.push_back("site:" + parts->host.substr(starts[i]) + parts->port);
  return keys;
}

}  // namespace velmar::browser
