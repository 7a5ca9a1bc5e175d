#include "search/tree_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "fs/entry_at.hpp"
#include "support/unique_fd.hpp"

namespace velmar::search {

namespace {

constexpr std::size_t kMaxOpenDirectories = 10;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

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
// from the names read ahead when the handle had to be closed. Its own
// descriptor is reopened from the folder above when its children are
// visited again.
struct Frame {
  std::string path;
  std::string name;  // the component within the folder above
  std::size_t depth;
  EntryIdentity identity;
  UniqueFd fd;
  DirHandle dir;  // the listing, on a duplicate of `fd`
  std::vector<Child> ahead;
  std::size_t next = 0;
};

std::string join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string_view leaf_of(std::string_view path) { return path.substr(path.find_last_of('/') + 1); }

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
  Walker(int parent, const WalkOptions& options, const std::function<WalkStep(const WalkEntry&)>& visit)
      : parent_(parent), options_(options), visit_(visit) {}

  bool run(const std::string& name, const std::string& root) {
    struct stat st {};
    const auto leaf = leaf_of(root);
    if (::fstatat(parent_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return visit_(WalkEntry{root, leaf, 0, EntryKind::Other, errno}) != WalkStep::Stop;
    device_ = st.st_dev;
    const auto kind = kind_of_mode(st.st_mode);
    struct stat parent {};
    if (::fstat(parent_, &parent) != 0)
      return visit_(WalkEntry{root, leaf, 0, EntryKind::Other, errno}) != WalkStep::Stop;
    const auto step = visit_(WalkEntry{root, leaf, 0, kind, 0, parent_, EntryIdentity::of(parent)});
    if (step == WalkStep::Stop) return false;
    if (kind == EntryKind::Directory && step == WalkStep::Continue && !enter(root, name, 0, parent_)) return false;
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
        if (!fail_top(child.error)) return false;
        continue;
      }
      // Children read ahead are visited with their folder open again.
      if (!top.fd) {
        if (int err = reopen_top()) {
          if (!fail_top(err)) return false;
          continue;
        }
      }
      const int dir = stack_.back().fd.get();
      const auto path = join(stack_.back().path, child.name);
      const auto s = visit_(WalkEntry{path, child.name, depth, child.kind, child.error, child.error ? -1 : dir,
                                      stack_.back().identity});
      if (s == WalkStep::Stop) return false;
      if (child.error || child.kind != EntryKind::Directory || s != WalkStep::Continue) continue;
      if (!enter(path, child.name, depth, dir)) return false;
    }
    return true;
  }

 private:
  // Reports `err` on the top directory and leaves it; false when the
  // visitor stopped the walk.
  bool fail_top(int err) {
    const auto path = stack_.back().path;
    const auto depth = stack_.back().depth;
    stack_.pop_back();
    return visit_(WalkEntry{path, leaf_of(path), depth, EntryKind::Other, err}) != WalkStep::Stop;
  }

  // Opens a directory relative to the open folder above it and pushes it;
  // false when the visitor stopped the walk.
  bool enter(const std::string& path, const std::string& name, std::size_t depth, int parent_fd) {
    if (depth >= options_.max_depth) return true;
    auto failed = [&](int err) {
      return visit_(WalkEntry{path, leaf_of(path), depth, EntryKind::Other, err}) != WalkStep::Stop;
    };
    UniqueFd fd(::openat(parent_fd, name.c_str(), kFolderFlags));
    if (!fd) return failed(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return failed(errno);
    if (options_.same_device && st.st_dev != device_) return true;
    const int copy = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return failed(errno);
    DirHandle dir(::fdopendir(copy));
    if (!dir) {
      const int err = errno;
      ::close(copy);
      return failed(err);
    }
    limit_open_handles();
    stack_.push_back(Frame{path, name, depth, EntryIdentity::of(st), std::move(fd), std::move(dir), {}, 0});
    return true;
  }

  // Opens the top directory again from the nearest open folder above it,
  // one component at a time without following links; it must be the same
  // folder that was listed. 0 or errno.
  int reopen_top() {
    limit_open_handles();
    std::size_t from = stack_.size() - 1;
    while (from > 0 && !stack_[from - 1].fd) --from;
    int base = from == 0 ? parent_ : stack_[from - 1].fd.get();
    UniqueFd current;
    for (std::size_t i = from; i < stack_.size(); ++i) {
      UniqueFd next(::openat(current ? current.get() : base, stack_[i].name.c_str(), kFolderFlags));
      if (!next) return errno;
      struct stat st {};
      if (::fstat(next.get(), &st) != 0) return errno;
      if (EntryIdentity::of(st) != stack_[i].identity) return ESTALE;
      current = std::move(next);
    }
    stack_.back().fd = std::move(current);
    return 0;
  }

  // Keeps the open handles under the cap by reading the oldest open
  // directory below the top ahead and closing it.
  void limit_open_handles() {
    std::size_t open = 0;
    for (const auto& f : stack_) open += f.fd ? 1 : 0;
    if (open < kMaxOpenDirectories) return;
    for (std::size_t i = 0; i + 1 < stack_.size(); ++i) {
      Frame& f = stack_[i];
      if (!f.fd) continue;
      Child child;
      while (f.dir && read_child(f.dir.get(), child)) {
        const bool failed = child.error && child.name.empty();
        f.ahead.push_back(std::move(child));
        if (failed) break;
      }
      f.dir.reset();
      f.fd.reset();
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

  const int parent_;
  const WalkOptions& options_;
  const std::function<WalkStep(const WalkEntry&)>& visit_;
  dev_t device_ = 0;
  std::vector<Frame> stack_;
};

}  // namespace

bool walk_tree_at(int parent, const std::string& name, const std::string& root, const WalkOptions& options,
                  const std::function<WalkStep(const WalkEntry&)>& visit) {
  return Walker(parent, options, visit).run(name, root);
}

bool walk_tree(const std::string& root, const WalkOptions& options,
               const std::function<WalkStep(const WalkEntry&)>& visit) {
  const auto slash = root.find_last_of('/');
  std::string parent = slash == std::string::npos ? "." : root.substr(0, slash);
  if (parent.empty()) parent = "/";
  std::string name = slash == std::string::npos ? root : root.substr(slash + 1);
  if (name.empty()) name = ".";  // the root folder itself ("/")
  UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return visit(WalkEntry{root, leaf_of(root), 0, EntryKind::Other, errno}) != WalkStep::Stop;
  return walk_tree_at(dir.get(), name, root, options, visit);
}

}  // namespace velmar::search
