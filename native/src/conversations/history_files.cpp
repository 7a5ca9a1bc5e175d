/*
 * Finds the Markdown files below a document's Conversations folder. history_files opens the
 * resource folder and hands an open descriptor to walk_folder, which recurses while one shared
 * Walk gathers the entry count, total size and relative paths, so the limits hold for the whole
 * tree and not per folder. The first link, failed system call or exceeded limit ends the call with
 * an error instead of a partial list. backup_history_files joins the resulting names to the
 * resource folder's path.
 */
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "conversations/history_copy.hpp"
#include "fs/folder_names.hpp"
#include "fs/resource_folder.hpp"
#include "support/utf8.hpp"

namespace velmar::conversations {

namespace {

namespace fs = std::filesystem;

// The extension keeps its dot, so "a." gives just "." and is refused by the size test, while
// "notes.MD" skips the dot and matches "md" whatever its case. A file named only ".md" has no
// extension and does not match.
bool has_extension(const fs::path& name, std::initializer_list<const char*> words) {
  const std::string ext = name.extension().native();
  if (ext.size() < 2 || !is_valid_utf8(ext)) return false;
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return strcasecmp(ext.c_str() + 1, w) == 0; });
}

struct Walk {
  std::size_t entries = 0;
  std::uint64_t total = 0;
  std::vector<fs::path> files;
};

NativeError walk_failure(int err) { return NativeError::invalid(std::string("Read saved conversations: ") + std::strerror(err)); }

Result<Ok, NativeError> count_entry(Walk& walk) {
  if (walk.entries >= kMaxHistoryEntries) return fail(NativeError::limit_reached("too many saved conversation entries"));
  ++walk.entries;
  return Ok{};
}

// Everything below the open folder `dir`, which lies at `relative`.
Result<Ok, NativeError> walk_folder(int dir, const fs::path& relative, Walk& walk) {
  auto names = folder_names_at(dir);
  if (!names) return fail(walk_failure(names.error()));
  for (const std::string& name : *names) {
    struct stat st{};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(walk_failure(errno));
    // Folders and files of other types use up the entry limit too, which bounds the work of the
    // walk and not just the length of the result.
    if (walk.entries >= kMaxHistoryEntries) return fail(NativeError::limit_reached("too many saved conversation entries"));
    if (S_ISLNK(st.st_mode)) return fail(NativeError::invalid("Conversation history contains a symbolic link"));
    ++walk.entries;
    if (S_ISDIR(st.st_mode)) {
      auto sub = open_subfolder(dir, name);
      if (!sub) return fail(walk_failure(sub.error()));
      VELMAR_TRY_VOID(walk_folder(sub->get(), relative / name, walk));
    } else if (S_ISREG(st.st_mode) && has_extension(name, {"md", "markdown"})) {
      const auto size = static_cast<std::uint64_t>(st.st_size);
      // Tested by subtraction before adding, because an unsigned sum would wrap to a small total
      // and pass the limit below.
      if (walk.total > UINT64_MAX - size) return fail(NativeError::limit_reached("saved history size overflow"));
      walk.total += size;
      if (size > kMaxHistoryFileBytes || walk.total > kMaxHistoryBytes)
        return fail(NativeError::limit_reached("saved history exceeds the local copy limit"));
      walk.files.push_back(relative / name);
    }
  }
  return Ok{};
}

}  // namespace

Result<std::optional<History>, NativeError> history_files(const GrantedPath& document) {
  VELMAR_TRY(auto resources, open_resource_folder(document));
  if (!resources) return std::optional<History>();
  const fs::path folder = resources->path / kConversationsFolder;
  struct stat st{};
  // The resource path had to be joined above, before this move empties `resources`; from here on
  // the descriptor is reached through `history`.
  History history{std::move(*resources), {}};
  if (::fstatat(history.resources.fd.get(), kConversationsFolder, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // A resource folder without Conversations is a History with no files, unlike the empty
    // optional above, which means no resource folder.
    if (errno == ENOENT) return std::optional<History>(std::move(history));
    return fail(NativeError::io_errno("Inspect saved conversations", folder, errno));
  }
  if (!S_ISDIR(st.st_mode)) return fail(NativeError::invalid("Conversations must be a real directory"));
  auto conversations = open_subfolder(history.resources.fd.get(), kConversationsFolder);
  if (!conversations) return fail(walk_failure(conversations.error()));
  Walk walk;
  VELMAR_TRY_VOID(count_entry(walk));
  VELMAR_TRY_VOID(walk_folder(conversations->get(), fs::path(), walk));
  std::sort(walk.files.begin(), walk.files.end());
  history.files = std::move(walk.files);
  return std::optional<History>(std::move(history));
}

Result<std::vector<fs::path>, NativeError> backup_history_files(const GrantedPath& document) {
  std::vector<fs::path> out;
  if (!has_extension(document.name, {"md", "markdown"})) return out;
  VELMAR_TRY(auto history, history_files(document));
  if (!history) return out;
  const fs::path folder = history->resources.path / kConversationsFolder;
  for (const fs::path& file : history->files) out.push_back(folder / file);
  // The marker is listed even when there are no conversation files.
  out.push_back(history->resources.path / resource_files::kMarkerName);
  return out;
}

}  // namespace velmar::conversations
