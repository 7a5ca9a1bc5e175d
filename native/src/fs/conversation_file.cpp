#include "fs/conversation_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fs/conversation_memo.hpp"
#include "fs/revision.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace velmar {

namespace {

constexpr std::size_t kSniffLimit = 131073;

constexpr std::string_view kHeaderLf = "# Conversation\n\n<!-- velmar-conversation/v";
constexpr std::string_view kHeaderCrlf = "# Conversation\r\n\r\n<!-- velmar-conversation/v";
constexpr std::string_view kIdentityKey = "velmarConversation";

bool starts_with_header(std::string_view text) { return text.starts_with(kHeaderLf) || text.starts_with(kHeaderCrlf); }

// Takes the next line off `rest`, without its line feed and one carriage
// return before it; a last piece without a line feed counts when it is not
// empty. False when nothing is left.
bool next_line(std::string_view& rest, std::string_view& line) {
  if (rest.empty()) return false;
  const std::size_t end = rest.find('\n');
  line = rest.substr(0, end);
  if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return true;
}

std::string_view trim_end_blanks(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

std::size_t char_length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
  return std::min(len, s.size() - i);
}

// Hex digits with an optional leading '+'; none when anything else is there.
std::optional<std::uint32_t> hex_value(std::string_view digits) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

// The escapes a quoted front-matter scalar may use, so that a key spelt
// with escapes or broken over lines is still recognised.
std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    if (++i == text.size()) break;
    const char next = text[i];
    if (next == '\n') {
      ++i;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    } else if (next == 'x' || next == 'u' || next == 'U') {
      const std::size_t want = next == 'x' ? 2 : next == 'u' ? 4 : 8;
      const std::size_t from = ++i;
      for (std::size_t n = 0; n < want && i < text.size(); ++n) i += char_length(text, i);
      auto value = hex_value(text.substr(from, i - from));
      if (value && *value <= 0x10FFFF && (*value < 0xD800 || *value > 0xDFFF)) append_utf8(out, *value);
    } else {
      const std::size_t len = char_length(text, i);
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

// Most notes open with neither mark, and their first line tells so without
// decoding or splitting the rest: searches ask this of every file they read.
// Decoding only replaces invalid bytes, never a line feed or a dash.
bool opens_with_neither_mark(std::string_view bytes) {
  while (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return !bytes.starts_with("# Conversation") && bytes.substr(0, bytes.find('\n')).find("---") == std::string_view::npos;
}

// `text` is valid UTF-8; `size` is the size of the bytes it was read as.
bool marker_in_text(std::string_view text, std::size_t size) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (starts_with_header(text)) return true;
  std::string_view rest = text, line;
  if (!next_line(rest, line) || trim_white_space(line) != "---") return false;
  std::string front_matter;
  bool fenced = false;
  while (next_line(rest, line)) {
    if (trim_end_blanks(line) == "---") {
      // The head of the body with CRLF line ends read as LF, as long as
      // the longer header.
      std::string body;
      for (bool first = true; body.size() < kHeaderCrlf.size() && next_line(rest, line); first = false) {
        if (!first) body += '\n';
        body += line;
      }
      if (starts_with_header(body)) return true;
      fenced = true;
      break;
    }
    if (line.find(kIdentityKey) != std::string_view::npos) return true;
    front_matter.append(line);
    front_matter += '\n';
  }
  if (unescape(front_matter).find(kIdentityKey) != std::string::npos) return true;
  // A front matter still open at the end of a cut-off head may hold the key
  // beyond it.
  return !fenced && size > kSniffLimit - 1;
}

}  // namespace

bool has_conversation_marker(std::string_view bytes) {
  if (opens_with_neither_mark(bytes)) return false;
  if (is_valid_utf8(bytes)) return marker_in_text(bytes, bytes.size());
  return marker_in_text(lossy_utf8(bytes), bytes.size());
}

bool has_conversation_marker_in_utf8(std::string_view text) {
  // Only the head counts, as for a file read from disk, so that a search and
  // a listing agree; the cut may split a character.
  if (text.size() > kSniffLimit) return has_conversation_marker(text.substr(0, kSniffLimit));
  return !opens_with_neither_mark(text) && marker_in_text(text, text.size());
}

namespace {

// The shortest text either mark can take: an open front matter holding
// only the key. Anything shorter is an ordinary note whatever it says.
constexpr std::size_t kShortestMark = std::string_view("---\nvelmarConversation").size();

Result<bool, NativeError> sniff(int fd, const struct stat& st, const std::filesystem::path& path) {
  // Sized to the file: a listing sniffs every Markdown file, and most are far
  // smaller than the limit.
  std::size_t want = kSniffLimit;
  if (static_cast<std::uint64_t>(st.st_size) < kSniffLimit) want = static_cast<std::size_t>(st.st_size) + 1;
  std::string bytes(want, '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(NativeError::io_errno("Inspect conversation metadata", path, errno));
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return has_conversation_marker(bytes);
}

}  // namespace

Result<bool, NativeError> is_conversation_file(const EntryAt& entry) {
  VELMAR_TRY(auto fd, open_regular_file_nofollow_at(entry.dir, entry.name, entry.shown));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail(NativeError::io_errno("Inspect conversation metadata", entry.shown, errno));
  return sniff(fd.get(), st, entry.shown);
}

namespace {

// `shown()` makes the path shown in messages, only when the file is opened.
template <class Shown>
Result<bool, NativeError> remembered_or_sniffed(int dir, const std::string& name, const struct stat& listed,
                                                const Shown& shown) {
  if (static_cast<std::uint64_t>(listed.st_size) < kShortestMark) return false;
  if (auto known = remembered_conversation(listed)) return *known;
  const std::filesystem::path path = shown();
  VELMAR_TRY(auto fd, open_regular_file_nofollow_at(dir, name, path));
  // Remembered under what was read, which may differ from what was listed.
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail(NativeError::io_errno("Inspect conversation metadata", path, errno));
  VELMAR_TRY(bool answer, sniff(fd.get(), st, path));
  remember_conversation(st, answer);
  return answer;
}

}  // namespace

Result<bool, NativeError> is_conversation_file(const EntryAt& entry, const struct stat& listed) {
  return remembered_or_sniffed(entry.dir, entry.name, listed, [&] { return entry.shown; });
}

Result<bool, NativeError> is_conversation_file_at(int dir, const std::string& name, std::string_view shown_folder,
                                                  const struct stat& listed) {
  return remembered_or_sniffed(dir, name, listed, [&] { return std::filesystem::path(shown_folder) / name; });
}

}  // namespace velmar
