#pragma once
// Splits an outbound request address into what a connection needs. Only
// absolute https addresses are accepted; anything that could smuggle bytes
// into the request line or the Host header is refused.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velmar {

struct HttpsUrl {
  std::string host;    // DNS name, IPv4 text, or IPv6 text without brackets
  bool host_is_ip = false;
  std::uint16_t port = 443;
  std::string target;  // path and query, at least "/"; the fragment is dropped
  std::string host_header;  // host, bracketed if IPv6, with ":port" unless 443
};

// On failure the error is a short reason suitable for an error message.
Result<HttpsUrl, std::string> parse_https_url(std::string_view url);

}  // namespace velmar
