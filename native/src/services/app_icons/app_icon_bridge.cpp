/*
 * Asks the desktop bridge for an application's icon and turns its C string into a PNG data URL or
 * an error. `get` checks the path, then copies and releases the answer; `parse_app_icon_base64`
 * judges the copy by its characters and length, without decoding it.
 */
#include "services/app_icons/app_icon_bridge.hpp"

#include <cstring>

#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace velmar::app_icon_bridge {
namespace {

constexpr std::string_view kPngSignature = "iVBORw0KGgo";

// Only the trailing run of `=` counts as padding, so one further inside fails the character loop.
// The signature has 11 characters and the length must divide by four, so the shortest accepted
// text has 12, such as the signature plus one `=`.
bool base64_body(std::string_view text) {
  std::size_t padding = 0;
  while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  if (text.size() < kPngSignature.size() || padding > 2 || text.size() % 4 != 0 || !text.starts_with(kPngSignature))
    return false;
  for (char c : text.substr(0, text.size() - padding)) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace

Result<std::string, NativeError> parse_app_icon_base64(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  constexpr std::string_view kPrefix = "error: ";
  // Tested before size and base64, so the bridge's own message reaches the caller.
  if (trimmed.starts_with(kPrefix))
    return fail(NativeError::io_message("Read application icon", std::nullopt, std::string(trimmed.substr(kPrefix.size()))));
  if (trimmed.size() > kMaxIconText) return fail(NativeError::limit_reached("application icon data exceeds 1 MiB"));
  if (trimmed.empty()) return fail(NativeError::invalid("Icon bridge returned no data"));
  if (!base64_body(trimmed)) return fail(NativeError::invalid("Icon bridge returned invalid PNG base64 data"));
  return "data:image/png;base64," + std::string(trimmed);
}

Result<std::string, NativeError> get(const bridge::AppIconEntries& entries, const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (!is_valid_utf8(text)) return fail(NativeError::invalid("Application path is not valid UTF-8"));
  // `c_str()` would end at an embedded NUL and ask about a shorter path.
  if (text.find('\0') != std::string::npos) return fail(NativeError::invalid("Application path contains a null byte"));
  char* answer = entries.png_base64(text.c_str());
  if (answer == nullptr) return fail(NativeError::invalid("Icon bridge returned no data"));
  std::string copy(answer, std::strlen(answer));
  // Released right after the copy, so the early returns below have nothing left to free.
  entries.release(answer);
  if (!is_valid_utf8(copy)) return fail(NativeError::invalid("Icon bridge returned invalid UTF-8"));
  return parse_app_icon_base64(copy);
}

}  // namespace velmar::app_icon_bridge
