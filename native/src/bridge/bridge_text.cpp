#include "bridge/bridge_text.hpp"

#include <cstdlib>
#include <cstring>

#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace velmar::bridge {

Result<std::string, std::string> take_bridge_string(char* text, ReleaseText release,
                                                    std::string_view no_data_message) {
  if (text == nullptr) return fail(std::string(no_data_message));
  std::string copy = lossy_utf8(std::string_view(text, std::strlen(text)));
  release(text);
  const std::string_view trimmed = trim_white_space(copy);
  constexpr std::string_view kPrefix = "error: ";
  if (trimmed.starts_with(kPrefix)) return fail(std::string(trimmed.substr(kPrefix.size())));
  return std::string(trimmed);
}

char* copy_text(std::string_view text) {
  auto* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

char* copy_failure(std::string_view message, std::string_view fallback) {
  std::string text = "error: ";
  text += message.empty() ? fallback : message;
  return copy_text(text);
}

const char* access_word(AccessState state) {
  switch (state) {
    case AccessState::NotDetermined: return "notDetermined";
    case AccessState::Restricted: return "restricted";
    case AccessState::Denied: return "denied";
    case AccessState::Authorized: return "authorized";
  }
  return "unknown";
}

}  // namespace velmar::bridge
