/*
 * Parses http and https addresses into parts, writes them back in one serialised form, and uses
 * both steps to unwrap search-result redirects. The parser cuts the text at the scheme's colon,
 * the end of the authority, the fragment and the query; the host then goes through parse_host and
 * the rest through percent-encoding, and one refused step refuses the whole address.
 * approved_browser_url joins the parts again with href. unwrap_google_redirect parses first the
 * link and then the target found inside it. Nothing is kept between calls.
 */
#include "browser/web_address.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmar::browser {

namespace {

// White space as the trim sees it; other controls stay and are refused or
// percent-encoded where they stand.
bool is_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes the standard percent-encodes in each part (beyond C0 controls and
// everything above ASCII, which every part encodes).
constexpr std::string_view kPathSet = " \"#<>?`{}";
constexpr std::string_view kQuerySet = " \"#<>'";
// "#" is not listed because the address is split at its first "#"; a later one belongs to the
// fragment and stays, so "#a#b" keeps "a#b".
constexpr std::string_view kFragmentSet = " \"<>`";

// "%" is in none of the sets, so escapes already in the text stay as they are: "%20" does not turn
// into "%2520", and encoding a result again changes nothing.
void encode_into(std::string& out, std::string_view part, std::string_view set) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (char ch : part) {
    // A plain char may be negative above 0x7F, which would break both the range test and the index
    // into the hex digits.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E || set.find(ch) != std::string_view::npos) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
}

// Folds only `a`; `b` has to be lower case already, or equal texts would not match.
bool equals_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != b[i]) return false;
  return true;
}
bool single_dot(std::string_view s) { return s == "." || equals_folded(s, "%2e"); }
bool double_dot(std::string_view s) {
  return s == ".." || equals_folded(s, ".%2e") || equals_folded(s, "%2e.") || equals_folded(s, "%2e%2e");
}

// The path after the host: segments encoded, dot segments resolved.
std::string serialise_path(std::string_view raw) {
  std::vector<std::string> segments;
  if (!raw.empty()) raw.remove_prefix(1);  // the leading "/"
  std::size_t start = 0;
  while (true) {
    const auto slash = raw.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view seg = raw.substr(start, last ? std::string_view::npos : slash - start);
    if (double_dot(seg)) {
      // ".." above the root drops nothing, so "/../a" becomes "/a".
      if (!segments.empty()) segments.pop_back();
      // A dot segment at the end leaves an empty segment behind, which keeps the closing slash:
      // "/a/b/.." becomes "/a/".
      if (last) segments.emplace_back();
    } else if (single_dot(seg)) {
      if (last) segments.emplace_back();
    } else {
      std::string enc;
      encode_into(enc, seg, kPathSet);
      segments.push_back(std::move(enc));
    }
    if (last) break;
    start = slash + 1;
  }
  std::string path;
  for (const auto& s : segments) path += "/" + s;
  return path.empty() ? "/" : path;
}

// One number of an IPv4 address: decimal, octal after "0", hex after "0x".
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && lower(part[1]) == 'x') {
    radix = 16;
    part.remove_prefix(2);
    // "0x" with no digits after it counts as zero.
    if (part.empty()) return 0;
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t n = 0;
  for (char c : part) {
    int d = is_digit(c) ? c - '0' : (is_hex(c) ? lower(c) - 'a' + 10 : 99);
    // Also refuses a digit too large for the radix: "08" is read as octal, where 8 does not exist.
    if (d >= radix) return std::nullopt;
    n = n * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    if (n > 0xFFFFFFFFull) n = 0x100000000ull;  // too large either way; stops overflow
  }
  return n;
}

std::vector<std::string_view> labels_of(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Whether the host's last label (a trailing dot aside) reads as a number,
// which makes the whole host an IPv4 address or an error.
bool ends_in_number(std::vector<std::string_view> parts) {
  // A trailing dot gives an empty last label. The list is taken by value, so dropping that label
  // here leaves the caller's list whole.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  return ipv4_number(last).has_value() && last.size() >= 2 && last[0] == '0' && lower(last[1]) == 'x';
}

// Called once ends_in_number has accepted the labels. Fewer than four numbers are allowed, and the
// result is written with four.
std::optional<std::string> ipv4_host(std::vector<std::string_view> parts) {
  if (parts.back().empty()) parts.pop_back();
  if (parts.empty() || parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto p : parts) {
    auto n = ipv4_number(p);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  const std::uint64_t last_limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= last_limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 255);
  }
  return out;
}

// Host bytes the subset accepts: ASCII that the standard keeps as it is.
// Percent signs (decoded by the standard), brackets (IPv6) and every byte
// above ASCII (international names) are refused.
bool host_byte_ok(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::string_view("#%/:<>?@[\\]^|").find(ch) == std::string_view::npos;
}

std::optional<std::string> parse_host(std::string_view raw) {
  if (raw.empty()) return std::nullopt;
  std::string host;
  for (char c : raw) {
    if (!host_byte_ok(c)) return std::nullopt;
    host += lower(c);
  }
  // The labels are views into `host`, so it must not change while they are in use.
  auto parts = labels_of(host);
  if (ends_in_number(parts)) return ipv4_host(parts);
  for (auto label : parts)
    if (label.substr(0, 4) == "xn--") return std::nullopt;  // punycode: an international name
  return host;
}

}  // namespace

std::string WebAddress::href() const {
  std::string out = scheme + "://" + host;
  if (!port.empty()) out += ":" + port;
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

Result<WebAddress, std::string> parse_web_address(std::string_view text) {
  const auto refuse = [] { return fail(std::string(kUnsupportedWebAddress)); };
  while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
  // The limit counts the trimmed input; percent-encoding can make the serialised address longer.
  if (text.empty() || text.size() > kMaxWebAddressBytes) return refuse();
  for (char c : text)
    if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == '\\') return refuse();

  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(text[0])) return refuse();
  WebAddress a;
  for (char c : text.substr(0, colon)) a.scheme += lower(c);
  if (a.scheme != "http" && a.scheme != "https") return refuse();
  std::string_view rest = text.substr(colon + 1);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);

  const auto authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  if (authority.find('@') != std::string_view::npos) return refuse();  // credentials

  std::string_view host_text = authority;
  // Splits at the first colon; a second one lands in the port text and fails the digit test. An
  // empty port, as in "example.com:", passes and means the default.
  if (const auto port_colon = authority.find(':'); port_colon != std::string_view::npos) {
    host_text = authority.substr(0, port_colon);
    std::string_view port = authority.substr(port_colon + 1);
    if (!std::all_of(port.begin(), port.end(), is_digit)) return refuse();
    while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
    // The length is tested first, so stoul sees at most five digits and cannot throw for a number
    // out of range. Leading zeros are gone by now: "0080" counts as "80".
    if (port.size() > 5 || (!port.empty() && std::stoul(std::string(port)) > 65535)) return refuse();
    const std::string_view default_port = a.scheme == "http" ? "80" : "443";
    if (!port.empty() && port != default_port) a.port = std::string(port);
  }
  auto host = parse_host(host_text);
  if (!host) return refuse();
  a.host = std::move(*host);

  // The fragment is cut off before the query is looked for, so a "?" after the "#" stays in the
  // fragment.
  const auto hash = rest.find('#');
  std::string_view before_hash = rest.substr(0, hash);
  if (hash != std::string_view::npos) {
    // Set even when nothing follows the "#", so href can tell an empty fragment from none and
    // writes the "#" back. The query works the same way.
    a.fragment.emplace();
    encode_into(*a.fragment, rest.substr(hash + 1), kFragmentSet);
  }
  const auto question = before_hash.find('?');
  if (question != std::string_view::npos) {
    a.query.emplace();
    encode_into(*a.query, before_hash.substr(question + 1), kQuerySet);
  }
  a.path = serialise_path(before_hash.substr(0, question));
  return a;
}

Result<std::string, std::string> approved_browser_url(std::string_view text) {
  VELMAR_TRY(auto address, parse_web_address(text));
  return address.href();
}

namespace {

// Takes a hex digit only; callers test with is_hex first.
int hex_value(char c) { return is_digit(c) ? c - '0' : lower(c) - 'a' + 10; }

// Form decoding of one name or value: "+" is a space, "%XX" a byte.
std::string form_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The value of the first pair named `key`, if any.
std::optional<std::string> form_value(std::string_view query, std::string_view key) {
  std::size_t start = 0;
  while (start <= query.size()) {
    const auto amp = query.find('&', start);
    const std::string_view pair = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (!pair.empty()) {
      const auto eq = pair.find('=');
      // The name is decoded before it is compared, so "u%72l" matches "url". A matching pair
      // without "=" gives an empty value, not none.
      if (form_decode(pair.substr(0, eq)) == key)
        return eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return std::nullopt;
}

bool is_search_site(std::string_view host) {
  if (host.size() < 4) return false;
  if (host.substr(0, 4) == "www.") host.remove_prefix(4);
  const std::string prefix = std::string(kSearchSiteLabel) + ".";
  return host.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string unwrap_google_redirect(const std::string& url) {
  auto address = parse_web_address(url);
  if (!address || !is_search_site(address->host) || address->path != "/url" || !address->query) return url;
  auto target = form_value(*address->query, "url");
  // "q" is read only when there is no "url" pair; an empty "url" value still counts as found, is
  // refused below, and the link comes back unchanged.
  if (!target) target = form_value(*address->query, "q");
  if (!target) return url;
  auto approved = approved_browser_url(*target);
  return approved ? *approved : url;
}

}  // namespace velmar::browser
