/*
 * Takes an https address apart by string position and refuses it at the first rule it breaks. The
 * character check and the scheme come first, then the authority is cut off and split into host and
 * port, and what follows becomes the request target. No percent-decoding or case folding is done,
 * so host and target keep the spelling they came with.
 */
#include "support/http_url.hpp"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace velmar {
namespace {

bool is_host_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool is_ipv6_char(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

bool starts_with_https(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  return url.size() >= scheme.size() &&
         std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

Result<HttpsUrl, std::string> parse_https_url(std::string_view url) {
  // Spaces, control bytes and raw non-ASCII would reach the request line.
  if (std::any_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u >= 0x7f;
      })) {
    return fail(std::string("the address contains a space, a control character or non-ASCII text"));
  }
  if (!starts_with_https(url)) return fail(std::string("only https addresses are allowed"));
  url.remove_prefix(std::string_view("https://").size());

  // The authority ends at the first of these, so an '@' in the path or query is not taken for
  // credentials.
  const auto authority_end = url.find_first_of("/?#");
  const std::string_view authority = url.substr(0, authority_end);
  std::string_view rest = authority_end == std::string_view::npos ? "" : url.substr(authority_end);
  rest = rest.substr(0, rest.find('#'));

  // Credentials in an address are refused rather than sent or dropped.
  if (authority.find('@') != std::string_view::npos) {
    return fail(std::string("credentials in the address are not allowed"));
  }

  HttpsUrl out;
  std::string_view host = authority;
  std::string_view port_text;
  bool ipv6 = false;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    const std::string_view after = close == std::string_view::npos ? "" : authority.substr(close + 1);
    if (close == std::string_view::npos || (!after.empty() && after[0] != ':')) {
      return fail(std::string("the address has a malformed IPv6 host"));
    }
    // For [::1]:8443, `close` is 4, the host is ::1 and the port text is 8443.
    host = authority.substr(1, close - 1);
    if (!after.empty()) port_text = after.substr(1);
    boost::system::error_code ec;
    boost::asio::ip::make_address_v6(std::string(host), ec);
    // make_address_v6 also takes a scope suffix, as in fe80::1%eth0; the character test refuses
    // the '%', so it cannot reach the Host header.
    if (ec || !std::all_of(host.begin(), host.end(), is_ipv6_char)) {
      return fail(std::string("the address has a malformed IPv6 host"));
    }
    ipv6 = true;
    out.host_is_ip = true;
  } else {
    // An IPv6 address without brackets fails from here on: ::1 leaves an empty host, and fe80::1
    // leaves :1 as its port text.
    const auto colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port_text = authority.substr(colon + 1);
    }
    if (host.empty()) return fail(std::string("the address has no host"));
    if (!std::all_of(host.begin(), host.end(), is_host_name_char)) {
      return fail(std::string("the address has an invalid host name"));
    }
    boost::system::error_code ec;
    boost::asio::ip::make_address_v4(std::string(host), ec);
    out.host_is_ip = !ec;
  }

  // A bare colon after the host leaves the port at 443.
  if (!port_text.empty()) {
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // from_chars stops at the first non-digit, so 80x is caught by the end test. The range is
    // tested before narrowing, where 70000 would become 4464.
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port == 0 || port > 65535) {
      return fail(std::string("the address has an invalid port"));
    }
    out.port = static_cast<std::uint16_t>(port);
  }

  out.host = std::string(host);
  // ?q=1 becomes /?q=1, and an address with no path or query gets a plain slash.
  out.target = rest.empty() ? "/" : rest.starts_with('?') ? "/" + std::string(rest) : std::string(rest);
  out.host_header = ipv6 ? "[" + out.host + "]" : out.host;
  if (out.port != 443) out.host_header += ":" + std::to_string(out.port);
  return out;
}

}  // namespace velmar
