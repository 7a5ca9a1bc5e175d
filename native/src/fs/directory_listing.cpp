#include "fs/directory_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "fs/conversation_directory.hpp"
#include "fs/conversation_file.hpp"
#include "fs/path_extension.hpp"
#include "fs/revision.hpp"
#include "support/utf8.hpp"

namespace velmar {

namespace fs = std::filesystem;

// The keys in the order the page and the stored answers know; the texts are
// moved rather than copied, and each object is sized once.
Json to_json(FileNode&& n) {
  Json j = Json::object();
  auto& fields = j.get_ref<Json::object_t&>();
  fields.reserve(5);
  fields.emplace_back("name", std::move(n.name));
  fields.emplace_back("path", std::move(n.path));
  fields.emplace_back("type", n.folder ? "folder" : "file");
  if (n.children) fields.emplace_back("children", to_json(std::move(*n.children)));
  if (n.entry_token) fields.emplace_back("entryToken", std::move(*n.entry_token));
  return j;
}

Json to_json(std::vector<FileNode>&& nodes) {
  Json list = Json::array();
  auto& items = list.get_ref<Json::array_t&>();
  items.reserve(nodes.size());
  for (auto& n : nodes) items.push_back(to_json(std::move(n)));
  return list;
}

namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// Plain text joining: a path object per entry costs more than the rest of
// the entry's work.
std::string join(const std::string& folder, const std::string& name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out += folder;
  if (!folder.ends_with('/')) out += '/';
  out += name;
  return out;
}

class Walk {
 public:
  explicit Walk(bool include_hidden) : include_hidden_(include_hidden) {}

  // Takes ownership of `fd`, an open descriptor of the folder at `path`.
  Result<std::vector<FileNode>, NativeError> list(int fd, const std::string& path, unsigned depth) {
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
      int err = errno;
      ::close(fd);
      return fail(NativeError::io_errno("Read directory", path, err));
    }
    const int dfd = ::dirfd(dir.get());
    std::vector<FileNode> nodes;
    for (;;) {
      errno = 0;
      dirent* entry = ::readdir(dir.get());
      if (!entry) {
        if (errno != 0) return fail(NativeError::io_errno("Read directory entry", path, errno));
        break;
      }
      std::string raw = entry->d_name;
      if (raw == "." || raw == "..") continue;
      if (budget_ == 0) return fail(NativeError::limit_reached("directory traversal exceeds 100000 entries"));
      --budget_;
      // A name that is not UTF-8 has no path the page could send back
      // without naming another entry (its lossy form may exist too).
      if (!is_valid_utf8(raw)) continue;
      const std::string& name = raw;
      if (!include_hidden_ && name.starts_with('.')) continue;
      // A link is never listed; its kind in the entry spares the stat.
      if (entry->d_type == DT_LNK) continue;
      // One stat per entry: it gives the kind where the entry does not, the
      // token, and the conversation check's key.
      struct stat st{};
      if (::fstatat(dfd, raw.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISLNK(st.st_mode)) continue;
      const bool is_dir = S_ISDIR(st.st_mode);
      std::string child = join(path, raw);
      if (!include_hidden_) {
        if (is_dir && is_conversation_directory_at(dfd, raw)) continue;
        if (S_ISREG(st.st_mode) && is_markdown_path(raw)) {
          // Its failure is dropped: the file is listed.
          auto conversation = is_conversation_file(EntryAt{dfd, raw, child}, st);
          if (conversation && *conversation) continue;
        }
      }
      FileNode node{std::move(raw), std::move(child), is_dir, std::nullopt, entry_token_for_metadata(st)};
      if (is_dir) {
        if (depth + 1 > kMaxDepth) return fail(NativeError::limit_reached("directory depth exceeds 64 levels"));
        int sub = ::openat(dfd, node.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) return fail(NativeError::io_errno("Read directory", node.path, errno));
        VELMAR_TRY(auto children, list(sub, node.path, depth + 1));
        node.children = std::move(children);
      }
      nodes.push_back(std::move(node));
    }
    std::stable_sort(nodes.begin(), nodes.end(), [](const FileNode& a, const FileNode& b) {
      if (a.folder != b.folder) return a.folder;
      return a.name < b.name;
    });
    return nodes;
  }

 private:
  bool include_hidden_;
  std::size_t budget_ = kTraversalBudget;
};

}  // namespace

Result<std::vector<FileNode>, NativeError> read_directory_tree(const GrantedPath& folder, bool include_hidden) {
  VELMAR_TRY(UniqueFd fd, open_granted_directory(folder));
  // The walk owns what it lists (fdopendir keeps the descriptor).
  int owned = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
  if (owned < 0) return fail(NativeError::io_errno("Read directory", folder.path, errno));
  return Walk(include_hidden).list(owned, folder.path.native(), 0);
}

}  // namespace velmar
