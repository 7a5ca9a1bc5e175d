/*
 * Takes an address apart, judges the parts and rebuilds the text from them, so what MediaUrl::text
 * gives is never the raw input. split_media_url does the parsing, parse_storage_address sorts a
 * failure into unparsable or unsafe, and parse_documented_media_url turns either into an error
 * carrying the label. validate_presigned_media_urls runs that on the upload address, then on the
 * public one, and compares their hosts with the documented ones. No function keeps state between
 * calls.
 */
#include "socials/media_urls.hpp"

#include <algorithm>
#include <charconv>

namespace velmar::socials {
namespace {

char url_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool url_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool url_digit(char c) { return c >= '0' && c <= '9'; }
bool url_host_char(char c) { return url_alpha(c) || url_digit(c) || c == '-' || c == '.' || c == '_'; }

struct UrlParts {
  std::string scheme;
  bool has_userinfo = false;
  std::string host;
  bool has_port = false;
  std::uint32_t port = 0;
  std::string target;
  bool has_fragment = false;
};

// The subset of absolute addresses a storage service issues. Anything the
// address standard would reinterpret (spaces, controls, backslashes,
// percent-encoded or non-ASCII hosts) is refused rather than guessed at.
std::optional<UrlParts> split_media_url(std::string_view text) {
  // The test covers the whole text, path and fragment included, so every later step sees only
  // printable ASCII without spaces.
  if (std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b <= 0x20 || b >= 0x7f || c == '\\';
      }))
    return std::nullopt;
  UrlParts out;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !url_alpha(text[0])) return std::nullopt;
  for (char c : text.substr(0, colon)) {
    if (!url_alpha(c) && !url_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    out.scheme.push_back(url_lower(c));
  }
  std::string_view rest = text.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  // The fragment is cut off before the authority is looked for, so a "/" or "?" inside it can't
  // end the host. A bare "#" at the end sets the flag too.
  const auto hash = rest.find('#');
  if (hash != std::string_view::npos) {
    out.has_fragment = true;
    rest = rest.substr(0, hash);
  }
  // npos is the largest value, so min picks whichever delimiter comes first, or npos when there is
  // neither. For "h?x=1/2" it is 1: the authority is "h" and the target becomes "/?x=1/2".
  const auto end = std::min(rest.find('/'), rest.find('?'));
  std::string_view authority = rest.substr(0, end);
  out.target = end == std::string_view::npos ? "/" : std::string(rest.substr(end));
  if (out.target.starts_with('?')) out.target.insert(0, "/");
  // The last "@" splits, so "a@b@host" leaves "host". An empty user part, as in "@host", still
  // sets the flag.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    out.has_userinfo = true;
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  // "[::1]:443" gives host "::1" and port "443". After the bracket only nothing or a ":" may
  // follow.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return std::nullopt;
    if (!after.empty()) port = after.substr(1), out.has_port = true;
    if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
          return url_digit(c) || c == ':' || c == '.' || (url_lower(c) >= 'a' && url_lower(c) <= 'f');
        }))
      return std::nullopt;
  } else {
    // Only the last colon can start a port. "a:b:1" leaves host "a:b", which the character test
    // then refuses.
    if (const auto last = authority.rfind(':'); last != std::string_view::npos) {
      host = authority.substr(0, last);
      port = authority.substr(last + 1);
      out.has_port = true;
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), url_host_char)) return std::nullopt;
  }
  if (out.has_port && !port.empty()) {
    // Five digits make at most 99999, so from_chars can't overflow and the range test below sees
    // the true value.
    if (!std::all_of(port.begin(), port.end(), url_digit) || port.size() > 5) return std::nullopt;
    std::from_chars(port.data(), port.data() + port.size(), out.port);
    if (out.port > 65535) return std::nullopt;
  } else {
    out.has_port = false;  // "host:" names no port
  }
  for (char c : host) out.host.push_back(url_lower(c));
  return out;
}

}  // namespace

std::string MediaUrl::text(std::uint16_t port) const {
  const bool v6 = host.find(':') != std::string::npos;
  std::string out = "https://" + (v6 ? "[" + host + "]" : host);
  if (port != 443) out += ":" + std::to_string(port);
  return out + target;
}

Result<MediaUrl, AddressFault> parse_storage_address(std::string_view text, std::uint16_t https_port) {
  const auto parts = split_media_url(text);
  if (!parts) return fail(AddressFault::Unparsable);
  // A written default port counts as none.
  const std::uint32_t port = parts->has_port ? parts->port : 443;
  if (parts->scheme != "https" || parts->has_userinfo || port != https_port || parts->has_fragment) {
    return fail(AddressFault::Unsafe);
  }
  return MediaUrl{parts->host, parts->target};
}

Result<MediaUrl, NativeError> parse_documented_media_url(std::string_view text, std::string_view label,
                                                         std::uint16_t https_port) {
  auto parsed = parse_storage_address(text, https_port);
  if (parsed) return std::move(*parsed);
  const char* what = parsed.error() == AddressFault::Unparsable ? "Zernio returned an invalid " : "Zernio returned an unsafe ";
  return fail(NativeError::invalid(what + std::string(label) + " URL"));
}

Result<MediaUrl, NativeError> validate_presigned_media_urls(std::string_view upload, std::string_view public_url,
                                                            const DocumentedHosts& hosts) {
  auto target = parse_documented_media_url(upload, "upload", hosts.https_port);
  if (!target) return fail(std::move(target).error());
  const std::string& host = target->host;
  // Every string ends with an empty suffix, so an empty one must fail by itself. The size test
  // refuses a host equal to the suffix, with no name before it.
  if (hosts.storage_suffix.empty() || !host.ends_with(hosts.storage_suffix) || host.size() <= hosts.storage_suffix.size()) {
    return fail(NativeError::invalid("Zernio returned an upload URL outside its documented storage host"));
  }
  // The public address is held to 443 whatever hosts.https_port says. Its host was lowered in
  // parsing, so media_host must be lower case to match. It is only checked; the upload address is
  // what is returned.
  auto shown = parse_documented_media_url(public_url, "public media", 443);
  if (!shown) return fail(std::move(shown).error());
  if (shown->host != hosts.media_host) {
    return fail(NativeError::invalid("Zernio returned a public URL outside its documented media host"));
  }
  return target;
}

}  // namespace velmar::socials
