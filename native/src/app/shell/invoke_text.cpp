/*
 * Splits the text at its first two line breaks only, so the body keeps any later ones.
 */
#include "app/shell/invoke_text.hpp"

namespace velmar::app {

std::optional<InvokeMessage> parse_invoke_text(std::string_view text, std::size_t max_body) {
  const auto key_end = text.find('\n');
  if (key_end == std::string_view::npos) return std::nullopt;
  const auto name_end = text.find('\n', key_end + 1);
  // With name_end found, the subtraction cannot wrap: "k\nn\n" gives 4 - 3 - 1 = 0, an accepted
  // empty body.
  if (name_end == std::string_view::npos || text.size() - name_end - 1 > max_body) return std::nullopt;
  return InvokeMessage{std::string(text.substr(0, key_end)), std::string(text.substr(key_end + 1, name_end - key_end - 1)),
                       std::string(text.substr(name_end + 1))};
}

}  // namespace velmar::app
