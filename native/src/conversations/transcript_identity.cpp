/*
 * Checks that a conversation's text carries the expected id twice: in the front matter, and in the
 * JSON record of the header directly after it. The front matter is cut into lines that are views
 * into the caller's text, one identity key is picked from them, and its entries come either from a
 * braced value on that line or from the indented lines below. Both ids must equal the one passed
 * in before Ok is returned. Each failure gives the same refusal, so the error does not tell which
 * check stopped it.
 */
#include <optional>
#include <vector>

#include "conversations/transcript.hpp"
#include "support/json_bounded.hpp"
#include "support/white_space.hpp"

namespace velmar::conversations {

namespace {

constexpr std::string_view kIdentityRefusal =
    "The conversation has unsupported or malformed identity metadata; its original file is preserved";
constexpr std::string_view kIdentityKey = "velmarConversation:";

NativeError identity_refused() { return NativeError::invalid(std::string(kIdentityRefusal)); }

struct Line {
  std::string_view text;  // without its line feed
  std::size_t next;       // where the following line starts
};

// A last line without a line feed runs to the end of the text. For "a\nb", position 0 gives "a"
// with next 2, and position 2 gives "b" with next 3, the size, which ends the caller's loop.
Line line_at(std::string_view text, std::size_t at) {
  const std::size_t end = text.find('\n', at);
  if (end == std::string_view::npos) return {text.substr(at), text.size()};
  return {text.substr(at, end - at), end + 1};
}

std::string_view trim_end(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

std::string_view trim_chars(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  return trim_end(s, chars);
}

struct Identity {
  std::optional<std::string_view> id;
  std::optional<std::string_view> version;
};

// Reads "key: value" entries; a repeated `id` or `version` refuses.
bool read_entries(const std::vector<std::string_view>& entries, Identity& identity) {
  for (std::string_view entry : entries) {
    // The first colon splits the entry, so a value may hold further colons.
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = trim_white_space(entry.substr(0, colon));
    const std::string_view value = trim_white_space(entry.substr(colon + 1));
    if (key == "id") {
      if (identity.id) return false;
      // Quotes are stripped from the id alone; a quoted version keeps its quotes and later fails
      // the comparison with 1.
      identity.id = trim_chars(value, "'\"");
    } else if (key == "version") {
      if (identity.version) return false;
      identity.version = value;
    }
  }
  return true;
}

}  // namespace

Result<Ok, NativeError> validate_transcript_identity(std::string_view text, std::string_view conversation_id) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.empty()) return fail(identity_refused());
  Line first = line_at(text, 0);
  if (trim_end(first.text, "\r\n") != "---") return fail(identity_refused());

  std::vector<std::string_view> front_matter;
  // Stays empty when no closing fence turns up, which tells an unterminated block from one whose
  // fence ends the text.
  std::optional<std::size_t> body;
  for (std::size_t at = first.next; at < text.size();) {
    Line line = line_at(text, at);
    if (trim_end(line.text, " \t\r\n") == "---") {
      body = line.next;
      break;
    }
    front_matter.push_back(trim_end(line.text, "\r\n"));
    at = line.next;
  }
  if (!body || front_matter.empty()) return fail(identity_refused());

  std::optional<std::size_t> key_line;
  for (std::size_t i = 0; i < front_matter.size(); ++i) {
    // The key counts only at the very start of a line; an indented one is passed over here.
    if (!front_matter[i].starts_with(kIdentityKey)) continue;
    if (key_line) return fail(identity_refused());
    key_line = i;
  }
  if (!key_line) return fail(identity_refused());

  const std::string_view value = trim_white_space(front_matter[*key_line].substr(kIdentityKey.size()));
  std::vector<std::string_view> entries;
  if (!value.empty()) {
    if (value.size() < 2 || value.front() != '{' || value.back() != '}') return fail(identity_refused());
    std::string_view inner = value.substr(1, value.size() - 2);
    for (;;) {
      const std::size_t comma = inner.find(',');
      // With no comma left, substr takes the whole remainder, so the last entry is pushed before
      // the loop ends. "{id: a, version: 1}" gives "id: a" and "version: 1".
      entries.push_back(trim_white_space(inner.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      inner.remove_prefix(comma + 1);
    }
  } else {
    for (std::size_t i = *key_line + 1; i < front_matter.size(); ++i) {
      const std::string_view line = front_matter[i];
      const bool blank = trim_white_space(line).empty();
      // The first unindented line that is not blank ends the block. Blank lines inside it become
      // empty entries, which read_entries skips for want of a colon.
      if (!blank && !line.starts_with(' ') && !line.starts_with('\t')) break;
      entries.push_back(trim_white_space(line));
    }
  }
  Identity identity;
  if (!read_entries(entries, identity)) return fail(identity_refused());
  // An empty optional is unequal to any value, so a missing id or version is refused here too.
  if (identity.version != "1" || identity.id != conversation_id) return fail(identity_refused());

  // The header must begin right after the closing fence's line; even one blank line between them
  // refuses.
  std::string_view rest = text.substr(*body);
  if (!rest.starts_with(kHeaderStart)) return fail(identity_refused());
  rest.remove_prefix(kHeaderStart.size());
  const std::size_t end = rest.find(" -->\n\n");
  if (end == std::string_view::npos) return fail(identity_refused());
  auto record = parse_bounded(rest.substr(0, end));
  if (record.is_discarded() || !record.is_object()) return fail(identity_refused());
  auto id = record.find("id");
  if (id == record.end() || !id->is_string() || id->get_ref<const std::string&>() != conversation_id)
    return fail(identity_refused());
  return Ok{};
}

}  // namespace velmar::conversations
