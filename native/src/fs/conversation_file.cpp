#include "fs/conversation_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The shortest text either mark can take: a front matter holding only the
// key. Anything shorter is an ordinary note whatever it says.
constexpr std::size_t kShortestMark = std::string_view("---\nvelmarConversation:\n---").size();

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
  return marks_conversation(bytes);
}

// Answers by the file's identity and times: an edit changes the size or the
// modification or change time, a replacement the inode. Bounded, and shared
// by the listing tasks of every thread.
class ConversationMemo {
 public:
  struct Key {
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime, ctime;
    bool operator==(const Key& o) const {
      return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
             mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
    static Key of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }
  };

  std::optional<bool> find(const Key& key) {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(key);
    if (it == answers_.end()) return std::nullopt;
    return it->second;
  }
  void remember(const Key& key, bool answer) {
    std::lock_guard lock(mutex_);
    if (answers_.size() >= kCapacity) answers_.clear();
    answers_.insert_or_assign(key, answer);
  }

 private:
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      std::size_t h = std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(k.ino));
      for (std::uint64_t v : {static_cast<std::uint64_t>(k.dev), static_cast<std::uint64_t>(k.size),
                              static_cast<std::uint64_t>(k.mtime.tv_nsec), static_cast<std::uint64_t>(k.ctime.tv_nsec)})
        h = h * 1099511628211ULL ^ v;
      return h;
    }
  };
  // Twice a listing's entry budget: two whole trees stay remembered.
  static constexpr std::size_t kCapacity = 200000;

  std::mutex mutex_;
  std::unordered_map<Key, bool, KeyHash> answers_;
};

ConversationMemo& memo() {
  static ConversationMemo instance;
  return instance;
}

}  // namespace

Result<bool, NativeError> is_conversation_file(const EntryAt& entry) {
  VELMAR_TRY(auto fd, open_regular_file_nofollow_at(entry.dir, entry.name, entry.shown));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail(NativeError::io_errno("Inspect conversation metadata", entry.shown, errno));
  return sniff(fd.get(), st, entry.shown);
}

Result<bool, NativeError> is_conversation_file(const EntryAt& entry, const struct stat& listed) {
  if (static_cast<std::uint64_t>(listed.st_size) < kShortestMark) return false;
  if (auto known = memo().find(ConversationMemo::Key::of(listed))) return *known;
  VELMAR_TRY(auto fd, open_regular_file_nofollow_at(entry.dir, entry.name, entry.shown));
  // Remembered under what was read, which may differ from what was listed.
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail(NativeError::io_errno("Inspect conversation metadata", entry.shown, errno));
  VELMAR_TRY(bool answer, sniff(fd.get(), st, entry.shown));
  memo().remember(ConversationMemo::Key::of(st), answer);
  return answer;
}

}  // namespace velmar
