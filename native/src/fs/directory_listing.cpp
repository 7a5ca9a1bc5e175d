#include "fs/directory_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <optional>

#include "fs/conversation_directory.hpp"
#include "fs/conversation_file.hpp"
#include "fs/helper_threads.hpp"
#include "fs/path_extension.hpp"
#include "fs/revision.hpp"
#include "support/json_text.hpp"
#include "support/large_buffer.hpp"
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

void append_nodes(std::string& out, const std::vector<FileNode>& nodes) {
  out += '[';
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const FileNode& n = nodes[i];
    if (i > 0) out += ',';
    out += "{\"name\":";
    append_json_string(out, n.name);
    out += ",\"path\":";
    append_json_string(out, n.path);
    out += n.folder ? ",\"type\":\"folder\"" : ",\"type\":\"file\"";
    if (n.children) {
      out += ",\"children\":";
      append_nodes(out, *n.children);
    }
    if (n.entry_token) {
      out += ",\"entryToken\":";
      append_json_string(out, *n.entry_token);
    }
    out += '}';
  }
  out += ']';
}

// The text's length but for escapes, so that it is written into one buffer.
std::size_t text_size(const std::vector<FileNode>& nodes) {
  std::size_t size = 2;
  for (const FileNode& n : nodes) {
    size += 64 + n.name.size() + n.path.size() + (n.entry_token ? n.entry_token->size() + 16 : 0);
    if (n.children) size += 12 + text_size(*n.children);
  }
  return size;
}

}  // namespace

std::string to_json_text(const std::vector<FileNode>& nodes) {
  std::string out;
  reserve_large(out, text_size(nodes));
  append_nodes(out, nodes);
  return out;
}

namespace {

// Entries whose details are read before helpers start: below this a
// thread costs more than it saves.
constexpr std::size_t kHelpersAfter = 1000;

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

struct OpenFolder {
  explicit OpenFolder(DIR* d) : dir(d) {}
  ~OpenFolder() { ::closedir(dir); }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  DIR* dir;
};

// One listed entry until the tree is put together.
struct Listed {
  FileNode node;
  std::size_t children = 0;       // the folder's index, folders only
  bool needs_details = true;      // token (and conversation test) still to read
  bool check_conversation = false;
  bool conversation = false;      // left out
};

// Reads the folders in the order the rules count entries (so limits and
// failures are exactly those of one reader), and leaves each entry's
// metadata and conversation test to helper threads once the folder is read.
class Walk {
 public:
  explicit Walk(bool include_hidden) : include_hidden_(include_hidden) {}

  Result<std::vector<FileNode>, NativeError> run(int fd, const std::string& path) {
    VELMAR_TRY(std::size_t top, list(fd, path, 0));
    helpers_.wait();
    return assemble(top);
  }

 private:
  // Takes ownership of `fd`, an open descriptor of the folder at `path`;
  // answers the folder's index.
  Result<std::size_t, NativeError> list(int fd, const std::string& path, unsigned depth) {
    DIR* opened = ::fdopendir(fd);
    if (!opened) {
      int err = errno;
      ::close(fd);
      return fail(NativeError::io_errno("Read directory", path, err));
    }
    auto folder = std::make_shared<OpenFolder>(opened);
    const int dfd = ::dirfd(opened);
    const std::size_t index = folders_.size();
    // A deque keeps each folder's entries where they are while others grow.
    folders_.emplace_back();
    for (;;) {
      errno = 0;
      dirent* entry = ::readdir(opened);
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
      if (!include_hidden_ && raw.starts_with('.')) continue;
      // The kind comes from the entry; only a file system that leaves it
      // out costs a stat here, which then also gives the token and the
      // conversation test.
      Listed listed;
      std::optional<struct stat> st;
      if (entry->d_type == DT_UNKNOWN) {
        st.emplace();
        if (::fstatat(dfd, raw.c_str(), &*st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st->st_mode)) continue;
      } else if (entry->d_type == DT_LNK) {
        continue;  // never listed
      }
      const bool is_dir = st ? S_ISDIR(st->st_mode) : entry->d_type == DT_DIR;
      const bool is_regular = st ? S_ISREG(st->st_mode) : entry->d_type == DT_REG;
      if (!include_hidden_) {
        if (is_dir && is_conversation_directory_at(dfd, raw)) continue;
        listed.check_conversation = is_regular && is_markdown_path(raw);
      }
      listed.node.path = join(path, raw);
      listed.node.name = std::move(raw);
      listed.node.folder = is_dir;
      if (st) {
        if (listed.check_conversation && conversation_at(dfd, listed, *st)) continue;
        listed.node.entry_token = entry_token_for_metadata(*st);
        listed.needs_details = false;
      }
      if (is_dir) {
        if (depth + 1 > kMaxDepth) return fail(NativeError::limit_reached("directory depth exceeds 64 levels"));
        int sub = ::openat(dfd, listed.node.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) return fail(NativeError::io_errno("Read directory", listed.node.path, errno));
        VELMAR_TRY(listed.children, list(sub, listed.node.path, depth + 1));
      }
      folders_[index].push_back(std::move(listed));
    }
    read_details(index, std::move(folder));
    return index;
  }

  // The folder's entries no longer move: their details are read in pieces
  // while the walk goes on, each piece keeping the folder open.
  void read_details(std::size_t index, std::shared_ptr<OpenFolder> folder) {
    constexpr std::size_t kPiece = 128;
    std::vector<Listed>& entries = folders_[index];
    for (std::size_t from = 0; from < entries.size(); from += kPiece) {
      const std::size_t to = std::min(entries.size(), from + kPiece);
      helpers_.run(to - from, [&entries, from, to, folder] {
        const int dfd = ::dirfd(folder->dir);
        for (std::size_t i = from; i < to; ++i) read_entry_details(dfd, entries[i]);
      });
    }
  }

  // A metadata read that fails leaves the entry without a token; a failed
  // conversation test leaves it listed.
  static void read_entry_details(int dfd, Listed& listed) {
    if (!listed.needs_details) return;
    struct stat st{};
    if (::fstatat(dfd, listed.node.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    listed.node.entry_token = entry_token_for_metadata(st);
    if (listed.check_conversation && S_ISREG(st.st_mode)) listed.conversation = conversation_at(dfd, listed, st);
  }

  static bool conversation_at(int dfd, const Listed& listed, const struct stat& st) {
    auto conversation = is_conversation_file_at(dfd, listed.node.name, listed.node.path, st);
    return conversation && *conversation;
  }

  std::vector<FileNode> assemble(std::size_t index) {
    std::vector<FileNode> nodes;
    nodes.reserve(folders_[index].size());
    for (Listed& listed : folders_[index]) {
      if (listed.conversation) continue;
      if (listed.node.folder) listed.node.children = assemble(listed.children);
      nodes.push_back(std::move(listed.node));
    }
    std::stable_sort(nodes.begin(), nodes.end(), [](const FileNode& a, const FileNode& b) {
      if (a.folder != b.folder) return a.folder;
      return a.name < b.name;
    });
    return nodes;
  }

  bool include_hidden_;
  std::size_t budget_ = kTraversalBudget;
  std::deque<std::vector<Listed>> folders_;
  // Last: it finishes its jobs, which hold the folders above, first.
  HelperThreads helpers_{walk_helper_count(), kHelpersAfter};
};

}  // namespace

Result<std::vector<FileNode>, NativeError> read_directory_tree(const GrantedPath& folder, bool include_hidden) {
  VELMAR_TRY(UniqueFd fd, open_granted_directory(folder));
  // The walk owns what it lists (fdopendir keeps the descriptor).
  int owned = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
  if (owned < 0) return fail(NativeError::io_errno("Read directory", folder.path, errno));
  return Walk(include_hidden).run(owned, folder.path.native());
}

}  // namespace velmar
