#pragma once
// The text of a command the page sends as a script message:
// "key \n name \n body".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmar::app {

struct InvokeMessage {
  std::string key;
  std::string name;
  std::string body;
};

// Null when the text lacks its two line breaks or its body is larger than
// `max_body` bytes: a message has the same bound as a fetch's body.
std::optional<InvokeMessage> parse_invoke_text(std::string_view text, std::size_t max_body);

}  // namespace velmar::app
