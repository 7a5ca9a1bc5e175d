#include "fs/conversation_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "fs/revision.hpp"

namespace velmar {

namespace {

constexpr std::size_t kSniffLimit = 131073;

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool is_front_matter_key(std::string_view line, std::string_view key) {
  if (!line.starts_with(key)) return false;
  line.remove_prefix(key.size());
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line.starts_with(':');
}

bool marks_conversation(std::string_view text) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto lines = lines_of(text);
  std::size_t i = 0;
  if (!lines.empty() && lines[0] == "---") {
    std::size_t end = 1;
    while (end < lines.size() && lines[end] != "---") ++end;
    if (end == lines.size()) return false;
    for (std::size_t k = 1; k < end; ++k)
      if (is_front_matter_key(lines[k], "velmarConversation")) return true;
    i = end + 1;
  }
  return i + 2 < lines.size() && lines[i] == "# Conversation" && lines[i + 1].empty() &&
         lines[i + 2].starts_with("<!-- velmar-conversation/v");
}

}  // namespace

Result<bool, NativeError> is_conversation_file(const EntryAt& entry) {
  const std::filesystem::path& path = entry.shown;
  VELMAR_TRY(auto fd, open_regular_file_nofollow_at(entry.dir, entry.name, path));
  // Sized to the file: a listing sniffs every Markdown file, and most are far
  // smaller than the limit.
  std::size_t want = kSniffLimit;
  struct stat st{};
  if (::fstat(fd.get(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) < kSniffLimit)
    want = static_cast<std::size_t>(st.st_size) + 1;
  std::string bytes(want, '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    ssize_t got = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(NativeError::io_errno("Inspect conversation metadata", path, errno));
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return marks_conversation(bytes);
}

}  // namespace velmar
