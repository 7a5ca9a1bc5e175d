/*
 * Turns a web address given as text into a normalised http or https address and hands it to the
 * system opener. The check runs first and touches nothing but the text, so a refused address is
 * answered before the launcher is looked up or a pool task starts. An accepted one is rebuilt from
 * its checked parts, and that rebuilt string is what the launcher gets.
 */
#include "fs/web_open.hpp"

#include <algorithm>
#include <cctype>

#include "fs/launcher.hpp"
#include "fs/legacy_pool_task.hpp"

namespace velmar {

namespace {

// Counted in bytes after trimming; an address of exactly this length still passes.
constexpr std::size_t kMaxWebAddressBytes = 16384;
constexpr const char* kUnsupportedWebUrl = "Unsupported web URL";

std::string lowered_ascii(std::string_view text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 0x7F can be.
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trimmed_address(std::string_view text) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// A host name, IPv4 text or bracketed IPv6 text, with an optional port.
bool plausible_host(std::string_view host_and_port) {
  std::string_view host = host_and_port;
  std::string_view port;
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    // `close == 1` is "[]", brackets with nothing between them.
    if (close == std::string_view::npos || close == 1) return false;
    if (!std::ranges::all_of(host.substr(1, close - 1), [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }))
      return false;
    port = host.substr(close + 1);
    if (!port.empty() && !port.starts_with(':')) return false;
    if (!port.empty()) port.remove_prefix(1);
  } else {
    // The last colon splits off the port, so IPv6 text without brackets is refused: "::1" leaves
    // the host ":", and a colon is not allowed below.
    const auto colon = host.rfind(':');
    if (colon != std::string_view::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
    if (host.empty()) return false;
    const auto allowed = [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '%' || c >= 0x80; };
    if (!std::ranges::all_of(host, allowed)) return false;
  }
  // An empty port passes, so "example.org" and "example.org:" are both accepted.
  return std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c) != 0; }) && port.size() <= 5;
}

}  // namespace

Result<std::string, std::string> approved_web_address(std::string_view text) {
  const std::string_view address = trimmed_address(text);
  if (address.empty() || address.size() > kMaxWebAddressBytes) return fail(std::string(kUnsupportedWebUrl));
  // Spaces and control bytes inside would reach the browser's command line as separate words or hidden text.
  if (std::ranges::any_of(address, [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) return fail(std::string(kUnsupportedWebUrl));
  const auto separator = address.find("://");
  if (separator == std::string_view::npos) return fail(std::string(kUnsupportedWebUrl));
  const std::string scheme = lowered_ascii(address.substr(0, separator));
  if (scheme != "http" && scheme != "https") return fail(std::string(kUnsupportedWebUrl));
  const std::string_view rest = address.substr(separator + 3);
  // Without a path, query or fragment the search gives npos, which min turns into the full length.
  const auto authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  std::string userinfo;
  // The host starts after the last '@'; what precedes it is kept with its case unchanged.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    userinfo = std::string(authority.substr(0, at + 1));
    authority.remove_prefix(at + 1);
  }
  if (!plausible_host(authority)) return fail(std::string(kUnsupportedWebUrl));
  std::string tail(rest.substr(authority_end));
  if (tail.empty() || tail.front() != '/') tail.insert(0, "/");
  return scheme + "://" + userinfo + lowered_ascii(authority) + tail;
}

boost::asio::awaitable<catalogue::Answer> open_url(catalogue::CommandContext& ctx, catalogue::CommandArgs args) {
  auto approved = approved_web_address(args.text("url"));
  if (!approved) co_return catalogue::answer_error_text(approved.error());
  const bool background = args.boolean("background");
  auto launcher = ctx.states().try_get<Launcher>();
  std::string address = std::move(*approved);
  // The lambda borrows locals of this coroutine, which stay alive in its frame while the task is
  // awaited.
  co_return co_await run_legacy_pool_task(ctx, "Open URL task failed: ", [&]() -> catalogue::Answer {
    if (!launcher) return catalogue::answer_error_text("The system opener is unavailable");
    auto opened = launcher->open(address, background, std::nullopt);
    if (!opened) return catalogue::answer_error_text(opened.error());
    return Json(nullptr);
  });
}

}  // namespace velmar
