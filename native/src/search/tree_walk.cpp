#include "search/tree_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace velmar::search {

namespace {

constexpr std::size_t kMaxOpenDirectories = 10;

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::Symlink;
  return EntryKind::Other;
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct Child {
  std::string name;
  EntryKind kind;
  int error;
};

// One directory being listed: read from its handle while it is open, or
// from the names read ahead when the handle had to be closed.
struct Frame {
  std::string path;
  std::size_t depth;
  DirHandle dir;
  std::vector<Child> ahead;
  std::size_t next = 0;
};

std::string join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// The next child of an open directory; false at its end. A listing error
// is reported as a child with `error` set and ends the listing.
bool read_child(DIR* dir, Child& out) {
  while (true) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      if (errno == 0) return false;
      out = Child{{}, EntryKind::Other, errno};
      return true;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind;
    switch (e->d_type) {
      case DT_REG: kind = EntryKind::File; break;
      case DT_DIR: kind = EntryKind::Directory; break;
      case DT_LNK: kind = EntryKind::Symlink; break;
      case DT_UNKNOWN: {
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          out = Child{std::string(name), EntryKind::Other, errno};
          return true;
        }
        kind = kind_of_mode(st.st_mode);
        break;
      }
      default: kind = EntryKind::Other;
    }
    out = Child{std::string(name), kind, 0};
    return true;
  }
}

class Walker {
 public:
  Walker(const WalkOptions& options, const std::function<WalkStep(const WalkEntry&)>& visit)
      : options_(options), visit_(visit) {}

  bool run(const std::string& root) {
    struct stat st {};
    const auto name = std::string_view(root).substr(root.find_last_of('/') + 1);
    if (::lstat(root.c_str(), &st) != 0)
      return visit_(WalkEntry{root, name, 0, EntryKind::Other, errno}) != WalkStep::Stop;
    device_ = st.st_dev;
    const auto kind = kind_of_mode(st.st_mode);
    const auto step = visit_(WalkEntry{root, name, 0, kind, 0});
    if (step == WalkStep::Stop) return false;
    if (kind == EntryKind::Directory && step == WalkStep::Continue && !enter(root, 0, -1, root)) return false;
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      Child child;
      if (!next_child(top, child)) {
        stack_.pop_back();
        continue;
      }
      const auto depth = top.depth + 1;
      if (child.error && child.name.empty()) {
        // The listing itself failed: report it on the directory.
        auto path = top.path;
        stack_.pop_back();
        if (visit_(WalkEntry{path, std::string_view(path).substr(path.find_last_of('/') + 1), depth - 1,
                             EntryKind::Other, child.error}) == WalkStep::Stop)
          return false;
        continue;
      }
      const auto path = join(top.path, child.name);
      const auto s = visit_(WalkEntry{path, child.name, depth, child.kind, child.error});
      if (s == WalkStep::Stop) return false;
      if (child.error || child.kind != EntryKind::Directory || s != WalkStep::Continue) continue;
      const int parent_fd = stack_.back().dir ? ::dirfd(stack_.back().dir.get()) : -1;
      if (!enter(path, depth, parent_fd, child.name)) return false;
    }
    return true;
  }

 private:
  // Opens a directory (relative to its parent's handle when that is open)
  // and pushes it; false when the visitor stopped the walk.
  bool enter(const std::string& path, std::size_t depth, int parent_fd, const std::string& name) {
    if (depth >= options_.max_depth) return true;
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const int fd = parent_fd >= 0 ? ::openat(parent_fd, name.c_str(), flags) : ::open(path.c_str(), flags);
    if (fd < 0) {
      const auto leaf = std::string_view(path).substr(path.find_last_of('/') + 1);
      return visit_(WalkEntry{path, leaf, depth, EntryKind::Other, errno}) != WalkStep::Stop;
    }
    if (options_.same_device) {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && st.st_dev != device_) {
        ::close(fd);
        return true;
      }
    }
    DirHandle dir(::fdopendir(fd));
    if (!dir) {
      const int err = errno;
      ::close(fd);
      const auto leaf = std::string_view(path).substr(path.find_last_of('/') + 1);
      return visit_(WalkEntry{path, leaf, depth, EntryKind::Other, err}) != WalkStep::Stop;
    }
    limit_open_handles();
    stack_.push_back(Frame{path, depth, std::move(dir), {}, 0});
    return true;
  }

  // Keeps the open handles under the cap by reading the oldest open
  // directory ahead and closing it.
  void limit_open_handles() {
    std::size_t open = 0;
    for (const auto& f : stack_) open += f.dir ? 1 : 0;
    if (open < kMaxOpenDirectories) return;
    for (auto& f : stack_) {
      if (!f.dir) continue;
      Child child;
      while (read_child(f.dir.get(), child)) {
        const bool failed = child.error && child.name.empty();
        f.ahead.push_back(std::move(child));
        if (failed) break;
      }
      f.dir.reset();
      return;
    }
  }

  static bool next_child(Frame& f, Child& out) {
    if (f.next < f.ahead.size()) {
      out = std::move(f.ahead[f.next++]);
      return true;
    }
    return f.dir && read_child(f.dir.get(), out);
  }

  const WalkOptions& options_;
  const std::function<WalkStep(const WalkEntry&)>& visit_;
  dev_t device_ = 0;
  std::vector<Frame> stack_;
};

}  // namespace

bool walk_tree(const std::string& root, const WalkOptions& options,
               const std::function<WalkStep(const WalkEntry&)>& visit) {
  return Walker(options, visit).run(root);
}

}  // namespace velmar::search
