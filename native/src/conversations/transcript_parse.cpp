/*
 * Reads the messages of a conversation for a new turn by moving a cursor from the end of the
 * identity header to the end of the text. Each pass takes one heading, its attribute object, the
 * counted text and the closing frame, and leaves the cursor just past that frame, so stray bytes
 * between or after messages refuse the whole file. The roles and status of the last two messages
 * are checked once the walk is done.
 */
#include <cstdint>
#include <optional>

#include "conversations/transcript.hpp"
#include "support/json_bounded.hpp"

namespace velmar::conversations {

namespace {

constexpr std::string_view kUnsavedRefusal = "Save an editable conversation before starting an AI turn";
constexpr std::string_view kMessageTag = "<!-- velmar-message/v1 ";
constexpr std::string_view kClosingFrame = "\n<!-- /velmar-message -->\n\n";
// Counts UTF-16 units, not bytes.
constexpr std::uint64_t kMaxLength = 4194304;

NativeError unsaved_refused() { return NativeError::invalid(std::string(kUnsavedRefusal)); }

std::optional<nlohmann::json> json_value(std::string_view text) {
  auto value = parse_bounded(text);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

bool is_text(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string();
}

bool text_equals(const nlohmann::json& object, const char* key, std::string_view expected) {
  // is_text goes first so that at() and get_ref cannot throw on a missing key or another type.
  return is_text(object, key) && object.at(key).get_ref<const std::string&>() == expected;
}

// Bytes from `at` that make up `units` UTF-16 code units; none when the
// text ends first or the count splits a surrogate pair.
std::optional<std::size_t> span_of_units(std::string_view text, std::size_t at, std::uint64_t units) {
  // The lead byte gives the sequence length, and a four-byte sequence counts as two units. For "a"
  // followed by U+1F600, 3 units span 5 bytes, while 2 units give none because the count jumps
  // from 1 to 3.
  std::uint64_t counted = 0;
  std::size_t i = at;
  while (counted < units) {
    if (i >= text.size()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
    counted += len == 4 ? 2 : 1;
    if (counted > units) return std::nullopt;
    i += len;
  }
  // The last lead byte may promise more bytes than remain, which carries i past the end; without
  // this test the caller's substr would start out of range.
  if (i > text.size()) return std::nullopt;
  return i - at;
}

}  // namespace

Result<std::vector<Message>, NativeError> parse(std::string_view text, std::string_view conversation_id) {
  // Anything before the header is skipped unexamined; the front matter is checked by
  // validate_transcript_identity, not here.
  const std::size_t header = text.find(kHeaderStart);
  if (header == std::string_view::npos) return fail(unsaved_refused());
  text.remove_prefix(header + kHeaderStart.size());
  const std::size_t record_end = text.find(" -->\n\n");
  if (record_end == std::string_view::npos) return fail(unsaved_refused());
  auto record = json_value(text.substr(0, record_end));
  if (!record || !record->is_object() || !text_equals(*record, "id", conversation_id)) return fail(unsaved_refused());

  std::vector<Message> messages;
  // 6 is the length of " -->\n\n"; the 5 added to attributes_end below is that of " -->\n".
  std::size_t cursor = record_end + 6;
  while (cursor < text.size()) {
    const std::size_t heading_end = text.find("\n\n", cursor);
    if (heading_end == std::string_view::npos) return fail(unsaved_refused());
    const std::string_view heading = text.substr(cursor, heading_end - cursor);
    std::size_t at = heading_end + 2;
    // The position is at most the text's size, so substr cannot throw, and a remainder that is too
    // short simply compares unequal.
    if (text.substr(at, kMessageTag.size()) != kMessageTag) return fail(unsaved_refused());
    at += kMessageTag.size();
    const std::size_t attributes_end = text.find(" -->\n", at);
    if (attributes_end == std::string_view::npos) return fail(unsaved_refused());
    auto attributes = json_value(text.substr(at, attributes_end - at));
    if (!attributes || !attributes->is_object()) return fail(unsaved_refused());
    const auto& a = *attributes;
    if (!is_text(a, "role")) return fail(unsaved_refused());
    const std::string& role = a.at("role").get_ref<const std::string&>();
    if (role != "assistant" && role != "system" && role != "user") return fail(unsaved_refused());
    if (!is_text(a, "id") || a.at("id").get_ref<const std::string&>().empty()) return fail(unsaved_refused());
    if (!is_text(a, "createdAt")) return fail(unsaved_refused());
    if (a.contains("content")) return fail(unsaved_refused());
    // The heading must repeat the attributes byte for byte: role user with createdAt T needs
    // exactly "## user — T".
    if (heading != "## " + role + " \u2014 " + a.at("createdAt").get<std::string>()) return fail(unsaved_refused());
    // An unsigned number is one written without sign, fraction or exponent.
    auto length = a.find("length");
    if (length == a.end() || !length->is_number_unsigned() || length->get<std::uint64_t>() > kMaxLength)
      return fail(unsaved_refused());
    at = attributes_end + 5;
    auto span = span_of_units(text, at, length->get<std::uint64_t>());
    if (!span) return fail(unsaved_refused());
    if (text.substr(at + *span, kClosingFrame.size()) != kClosingFrame) return fail(unsaved_refused());
    // The names a, role and length all refer into the attributes moved away here, so nothing after
    // this line may read them.
    messages.push_back(Message{std::string(text.substr(at, *span)), std::move(*attributes)});
    cursor = at + *span + kClosingFrame.size();
  }

  // Also keeps back() and the size() - 2 index below in range, as a text that ends at its header
  // yields no messages.
  if (messages.size() < 2) return fail(unsaved_refused());
  const auto& reply = messages.back().attributes;
  const auto& turn = messages[messages.size() - 2].attributes;
  if (!text_equals(reply, "role", "assistant") || !text_equals(reply, "status", "pending") ||
      !text_equals(turn, "role", "user"))
    return fail(unsaved_refused());
  return messages;
}

}  // namespace velmar::conversations
