#pragma once
// The one gate for web addresses that enter the browser from outside the
// page: a strict subset of the URL standard's parser for http and https.
// Anything the subset does not handle (credentials, tabs and line breaks,
// backslashes, international host names, IPv6 literals) is refused rather
// than guessed at, so an accepted address always means what it says.
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velmar::browser {

inline constexpr std::string_view kUnsupportedWebAddress = "Unsupported web address";
inline constexpr std::size_t kMaxWebAddressBytes = 16384;

// The parts of an accepted address, each in serialised form.
struct WebAddress {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower-case name or dotted IPv4
  std::string port;    // empty for the scheme's default
  std::string path;    // at least "/"
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
  std::string href() const;
};

Result<WebAddress, std::string> parse_web_address(std::string_view text);
// The serialised address, or "Unsupported web address".
Result<std::string, std::string> approved_browser_url(std::string_view text);

// The search site whose result links are redirects, and the browser's home page.
inline constexpr std::string_view kSearchSiteLabel = "google";
inline constexpr std::string_view kDefaultHomePage = "https://www.google.com/";

// A search-result redirect becomes its target when the target is an
// approved address; anything else comes back unchanged.
std::string unwrap_google_redirect(const std::string& url);

}  // namespace velmar::browser
