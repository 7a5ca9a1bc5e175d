#include "fs/listing_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fs/conversation_directory.hpp"
#include "fs/conversation_file.hpp"
#include "fs/helper_threads.hpp"
#include "fs/path_extension.hpp"
#include "fs/revision.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace velmar {

std::string listed_path(const ListedFolder& folder, std::string_view name) {
  std::string out;
  out.reserve(folder.path.size() + 1 + name.size());
  out += folder.path;
  if (!folder.path.ends_with('/')) out += '/';
  out += name;
  return out;
}

namespace {

// Entries whose details one job reads.
constexpr std::size_t kDetailsPerJob = 128;
// Entries given before helpers are called: waking a kept thread costs
// about what reading a few dozen entries' details does.
constexpr std::size_t kHelpersAfter = kDetailsPerJob;
// A folder is read this much per system call.
constexpr std::size_t kReadBytes = 64 * 1024;

// A folder stays open while jobs still read beneath it.
using SharedFd = std::shared_ptr<const UniqueFd>;

NativeError over_budget() { return NativeError::limit_reached("directory traversal exceeds 100000 entries"); }

bool folder_first(const ListedEntry& a, const ListedEntry& b) {
  if (a.folder != b.folder) return a.folder;
  return a.name < b.name;
}

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A metadata read that fails leaves the entry without a token; a failed
// conversation test leaves it listed.
void take_details(int dir, const ListedFolder& folder, ListedEntry& entry, const struct stat& st) {
  entry.needs_details = false;
  entry.token = entry_token_text_for_metadata(st);
  if (entry.check_conversation && S_ISREG(st.st_mode)) {
    auto conversation = is_conversation_file_at(dir, entry.name, folder.path, st);
    entry.conversation = conversation && *conversation;
  }
}

void read_details(int dir, const ListedFolder& folder, ListedEntry& entry) {
  if (!entry.needs_details) return;
  struct stat st{};
  if (::fstatat(dir, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  take_details(dir, folder, entry, st);
}

// Two ways through one tree. A shared walk hands each folder and each share
// of a folder's entry details to helper threads (what `find` cannot do) and
// gives up at its first failure. A walk alone reads folders in the order the
// rules count entries, descending as it meets each subfolder, so its limits
// and failures are exactly those of one reader.
class Walk {
 public:
  Walk(bool include_hidden, bool shared)
      : include_hidden_(include_hidden), shared_(shared), helpers_(shared ? walk_helper_count() : 0, kHelpersAfter) {}

  Result<std::unique_ptr<ListedFolder>, NativeError> run(UniqueFd dir, const std::string& path) {
    auto top = std::make_unique<ListedFolder>();
    top->path = path;
    std::optional<NativeError> failure = read(*top, std::make_shared<const UniqueFd>(std::move(dir)), 0);
    helpers_.wait();
    if (failure) return fail(std::move(*failure));
    // A helper's failure is only a sign: the walk alone names the failure.
    if (failed_.load()) return fail(over_budget());
    return top;
  }

 private:
  // Reads the folder open at `dir` into `folder`; answers the first failure.
  std::optional<NativeError> read(ListedFolder& folder, const SharedFd& dir, unsigned depth) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kReadBytes);
    for (;;) {
      const ssize_t got = ::getdents64(dir->get(), buffer.get(), kReadBytes);
      if (got < 0) return NativeError::io_errno("Read directory entry", folder.path, errno);
      if (got == 0) break;
      if (shared_) {
        const std::size_t entries = entries_in(buffer.get(), got);
        if (failed_.load(std::memory_order_relaxed) || !spend(entries)) return over_budget();
        folder.entries.reserve(folder.entries.size() + entries);
      }
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + at);
        at += entry->d_reclen;
        if (is_dot_or_dot_dot(entry->d_name)) continue;
        if (!shared_ && !spend(1)) return over_budget();
        if (auto failure = take(folder, dir->get(), entry->d_name, entry->d_type, depth)) return failure;
      }
    }
    if (!shared_) {
      for (ListedEntry& entry : folder.entries) read_details(dir->get(), folder, entry);
    }
    std::sort(folder.entries.begin(), folder.entries.end(), folder_first);
    if (shared_) share(folder, dir, depth);
    return std::nullopt;
  }

  static std::size_t entries_in(const char* buffer, ssize_t size) {
    std::size_t count = 0;
    for (ssize_t at = 0; at < size;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      count += !is_dot_or_dot_dot(entry->d_name);
    }
    return count;
  }

  bool spend(std::size_t entries) {
    const auto wanted = static_cast<std::int64_t>(entries);
    return budget_.fetch_sub(wanted, std::memory_order_relaxed) >= wanted;
  }

  std::optional<NativeError> take(ListedFolder& folder, int dir, const char* raw, unsigned char type, unsigned depth) {
    const std::string_view name(raw);
    // A name that is not UTF-8 has no path the page could send back
    // without naming another entry (its lossy form may exist too).
    if (!is_valid_utf8(name)) return std::nullopt;
    if (!include_hidden_ && name.starts_with('.')) return std::nullopt;
    // The kind comes from the entry; only a file system that leaves it out
    // costs a metadata read here, which then also gives the details.
    std::optional<struct stat> st;
    if (type == DT_UNKNOWN) {
      st.emplace();
      if (::fstatat(dir, raw, &*st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st->st_mode)) return std::nullopt;
    } else if (type == DT_LNK) {
      return std::nullopt;  // never listed
    }
    ListedEntry entry;
    entry.name.assign(name);
    entry.folder = st ? S_ISDIR(st->st_mode) : type == DT_DIR;
    if (!include_hidden_) {
      if (entry.folder && is_conversation_directory_at(dir, entry.name)) return std::nullopt;
      const bool regular = st ? S_ISREG(st->st_mode) : type == DT_REG;
      entry.check_conversation = regular && is_markdown_name(entry.name);
    }
    if (st) {
      take_details(dir, folder, entry, *st);
      if (entry.conversation) return std::nullopt;
    }
    if (entry.folder) {
      if (depth + 1 > kMaxDepth) return NativeError::limit_reached("directory depth exceeds 64 levels");
      entry.children = std::make_unique<ListedFolder>();
      entry.children->path = listed_path(folder, entry.name);
      if (!shared_) {
        auto sub = open_subfolder(dir, entry);
        if (!sub) return std::move(sub).error();
        if (auto failure = read(*entry.children, *sub, depth + 1)) return failure;
      }
    }
    folder.entries.push_back(std::move(entry));
    return std::nullopt;
  }

  static Result<SharedFd, NativeError> open_subfolder(int dir, const ListedEntry& entry) {
    const int sub = ::openat(dir, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) return fail(NativeError::io_errno("Read directory", entry.children->path, errno));
    return std::make_shared<const UniqueFd>(sub);
  }

  // The folder's entries are sorted and no longer move: their details and
  // subfolders become jobs, each holding the folder open.
  void share(ListedFolder& folder, const SharedFd& dir, unsigned depth) {
    auto& entries = folder.entries;
    for (std::size_t from = 0; from < entries.size(); from += kDetailsPerJob) {
      const std::size_t to = std::min(entries.size(), from + kDetailsPerJob);
      helpers_.run(to - from, [&folder, dir, from, to] {
        for (std::size_t i = from; i < to; ++i) read_details(dir->get(), folder, folder.entries[i]);
      });
    }
    for (ListedEntry& entry : entries) {
      if (!entry.children) continue;
      helpers_.run(1, [this, &entry, dir, depth] {
        if (failed_.load(std::memory_order_relaxed)) return;
        auto sub = open_subfolder(dir->get(), entry);
        if (!sub || read(*entry.children, *sub, depth + 1)) failed_.store(true, std::memory_order_relaxed);
      });
    }
  }

  const bool include_hidden_;
  const bool shared_;
  std::atomic<std::int64_t> budget_{static_cast<std::int64_t>(kTraversalBudget)};
  std::atomic<bool> failed_{false};
  // Last: it finishes its jobs, which hold folders of the walk, first.
  HelperThreads helpers_;
};

Result<UniqueFd, NativeError> reopen(int dir, const std::string& path) {
  // Its own descriptor, so each walk reads the folder from its start.
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(NativeError::io_errno("Read directory", path, errno));
  return UniqueFd(fd);
}

}  // namespace

Result<std::unique_ptr<ListedFolder>, NativeError> walk_listing(int dir, const std::string& path, bool include_hidden) {
  VELMAR_TRY(UniqueFd first, reopen(dir, path));
  auto shared = Walk(include_hidden, true).run(std::move(first), path);
  if (shared) return shared;
  // Failures are rare: the walk alone meets again the one a reader in order
  // meets first (or none, when the tree changed meanwhile).
  VELMAR_TRY(UniqueFd again, reopen(dir, path));
  return Walk(include_hidden, false).run(std::move(again), path);
}

}  // namespace velmar
