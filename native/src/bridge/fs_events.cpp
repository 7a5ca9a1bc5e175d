// inotify behind the watch entries: a recursive watch of each root (armed
// again on every folder that appears), a watch of each root's parent for the
// root's own creation, removal and renaming, a watch of every folder on the
// way down to that parent for its renaming or removal, the mount table for
// volumes mounted in or over a root, and one thread per watch that calls
// back at once for the first change after a quiet tenth of a second and
// gathers what follows into one call a tenth after that.
#include "bridge/fs_events.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bridge/mount_points.hpp"
#include "support/json_bounded.hpp"
#include "support/start_thread.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace velmar::bridge {

namespace {

constexpr auto kLatency = std::chrono::milliseconds(100);
// Without working watches (the watch limit was reached) a notice goes out
// on this period instead, so the watcher still rescans.
constexpr auto kDegradedPeriod = std::chrono::milliseconds(500);
constexpr int kMaxDepth = 64;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_CLOSE_WRITE |
                                IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR;
// A folder above a root's parent matters only when it goes away or moves:
// the root then leaves its path. Added to any mask the folder already has.
constexpr std::uint32_t kPathMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR | IN_MASK_ADD;

std::string join(const std::string& dir, std::string_view name) {
  if (name.empty()) return dir;
  return dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name);
}

bool under_or_equal(const std::string& path, const std::string& dir) {
  if (dir == "/") return true;
  return path == dir || (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

std::string parent_of(const std::string& root) {
  const auto slash = root.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : root.substr(0, slash);
}

}  // namespace

bool related_watch_path(const std::string& path, const std::string& root) {
  return root == "/" || path == "/" || under_or_equal(path, root) || under_or_equal(root, path);
}

class InotifyWatch {
 public:
  InotifyWatch(std::vector<std::string> roots, velmar_watch_callback callback, void* context,
               std::shared_ptr<WaitClock> clock)
      : roots_(std::move(roots)), callback_(callback), context_(context), clock_(std::move(clock)) {}

  ~InotifyWatch() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      (void)!::write(stop_.get(), &one, sizeof one);
      thread_.join();
    }
  }

  // False when no stream could be started.
  bool start() {
    inotify_ = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    stop_ = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!inotify_ || !stop_) return false;
    for (const auto& root : roots_) arm_root(root);
    if (out_of_watches_) return false;
    auto thread = start_thread("file events", [this] { run(); });
    if (!thread) return false;
    thread_ = std::move(*thread);
    return true;
  }

 private:
  bool watch_one(const std::string& dir) { return watch_as(dir, dir, kMask); }

  // The root's parent, the folders above it and the root's tree.
  void arm_root(const std::string& root) {
    const auto parent = parent_of(root);
    watch_one(parent);
    for (auto above = parent_of(parent); above != "/"; above = parent_of(above)) watch_as(above, above, kPathMask);
    add_tree(root, 0);
  }

  // Watches the folder open on `fd` itself, whatever its name leads to now.
  bool watch_open(int fd, const std::string& dir) {
    return watch_as("/proc/self/fd/" + std::to_string(fd), dir, kMask & ~IN_DONT_FOLLOW);
  }

  bool watch_as(const std::string& target, const std::string& dir, std::uint32_t mask) {
    const int wd = ::inotify_add_watch(inotify_.get(), target.c_str(), mask);
    if (wd < 0) {
      if (errno == ENOSPC || errno == ENOMEM) out_of_watches_ = true;
      return false;
    }
    dirs_[wd] = dir;
    return true;
  }

  // Opens a folder of a watched tree one name at a time from its root's
  // parent, never through a link: a folder swapped for a link to somewhere
  // else since it was seen is neither listed nor watched.
  UniqueFd open_in_tree(const std::string& dir) const {
    for (const auto& root : roots_) {
      if (!under_or_equal(dir, root)) continue;
      const std::string parent = parent_of(root);
      UniqueFd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      std::string_view rest = std::string_view(dir).substr(std::min(dir.size(), parent == "/" ? 1 : parent.size() + 1));
      while (fd && !rest.empty()) {
        const auto slash = rest.find('/');
        const std::string name(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        fd = UniqueFd(::openat(fd.get(), name.c_str(), kFolderFlags));
      }
      return fd;
    }
    return UniqueFd();
  }

  // Watches dir and every folder below it (links not followed). Watching
  // before listing means a folder made meanwhile is listed or announced.
  void add_tree(const std::string& dir, int depth) {
    if (UniqueFd fd = open_in_tree(dir)) add_tree_at(fd.get(), dir, depth);
  }

  void add_tree_at(int fd, const std::string& dir, int depth) {
    if (!watch_open(fd, dir) || depth >= kMaxDepth) return;
    DIR* d = ::fdopendir(::dup(fd));
    if (!d) return;
    std::vector<std::string> children;
    while (const dirent* e = ::readdir(d)) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      bool is_dir = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN) {
        struct stat st {};
        is_dir = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      if (is_dir) children.emplace_back(name);
    }
    ::closedir(d);
    for (const auto& child : children)
      if (UniqueFd sub{::openat(fd, child.c_str(), kFolderFlags)}) add_tree_at(sub.get(), join(dir, child), depth + 1);
  }

  bool inside_a_root(const std::string& path) const {
    for (const auto& root : roots_)
      if (under_or_equal(path, root)) return true;
    return false;
  }

  bool related(const std::string& path) const {
    for (const auto& root : roots_)
      if (related_watch_path(path, root)) return true;
    return false;
  }

  // A name that is not UTF-8 never reaches the watcher's scan, so a change
  // to it asks for no rescan. Its folders are still armed: a rename to a
  // readable name keeps their watches.
  bool noticed(const std::string& path) const { return is_valid_utf8(path) && related(path); }

  // Folders renamed within the watched trees keep their watches; only
  // the recorded paths move with them.
  void move_watches(const std::string& from, const std::string& to) {
    for (auto& [wd, path] : dirs_)
      if (under_or_equal(path, from)) path = to + path.substr(from.size());
  }

  void drop_watches(const std::string& from) {
    for (auto it = dirs_.begin(); it != dirs_.end();) {
      if (under_or_equal(it->second, from)) {
        ::inotify_rm_watch(inotify_.get(), it->first);
        it = dirs_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Reads what is queued; true when something concerns a root.
  bool drain() {
    alignas(inotify_event) char buffer[64 * 1024];
    bool notice = false;
    std::unordered_map<std::uint32_t, std::string> moved_from;
    while (true) {
      const auto n = ::read(inotify_.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      for (const char* p = buffer; p < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        p += sizeof(inotify_event) + e->len;
        notice |= handle(*e, moved_from);
      }
    }
    // A folder moved out of every tree: its watches would report on paths
    // we no longer know.
    for (const auto& [cookie, from] : moved_from) drop_watches(from);
    return notice;
  }

  // A volume mounted or unmounted at or inside a root shows folders there
  // that no watch covers; one over a root or above it hides the watched tree.
  bool remount() {
    bool notice = false;
    for (const auto& point : mounts_.changed()) {
      for (const auto& root : roots_) {
        if (under_or_equal(point, root)) add_tree(point, 0);
        else if (under_or_equal(root, point)) arm_root(root);
      }
      notice |= noticed(point);
    }
    return notice;
  }

  bool handle(const inotify_event& e, std::unordered_map<std::uint32_t, std::string>& moved_from) {
    if (e.mask & IN_Q_OVERFLOW) {
      // Events were lost, new folders among them: arm every tree again.
      for (const auto& root : roots_) add_tree(root, 0);
      return true;
    }
    if (e.mask & IN_UNMOUNT) return true;
    const auto it = dirs_.find(e.wd);
    if (it == dirs_.end()) return false;
    const auto path = join(it->second, e.len ? std::string_view(e.name) : std::string_view());
    if (e.mask & IN_IGNORED) {
      dirs_.erase(it);
      return noticed(path);
    }
    if (e.mask & IN_ISDIR) {
      if (e.mask & IN_MOVED_FROM) moved_from[e.cookie] = path;
      if (e.mask & IN_MOVED_TO) {
        const auto from = moved_from.find(e.cookie);
        if (from != moved_from.end()) {
          if (inside_a_root(path)) move_watches(from->second, path);
          else drop_watches(from->second);
          moved_from.erase(from);
        } else if (inside_a_root(path)) {
          add_tree(path, 0);
        }
      }
      if ((e.mask & IN_CREATE) && inside_a_root(path)) add_tree(path, 0);
    }
    return noticed(path);
  }

  void run() {
    std::optional<WaitClock::time_point> due;
    std::optional<WaitClock::time_point> last_notice;
    auto last_periodic = clock_->now();
    while (true) {
      auto deadline = due;
      if (out_of_watches_) deadline = std::min(deadline.value_or(WaitClock::time_point::max()),
                                               last_periodic + kDegradedPeriod);
      pollfd fds[3] = {{stop_.get(), POLLIN, 0}, {inotify_.get(), POLLIN, 0}, {mounts_.fd(), POLLPRI, 0}};
      const int ready = clock_->poll(fds, 3, deadline);
      if (ready < 0 && errno != EINTR) return;
      if (fds[0].revents) return;
      const bool events = fds[1].revents && drain();
      const bool mounts = fds[2].revents && remount();
      if ((events || mounts) && !due) {
        // At most one call a tenth: the first change after a quiet spell
        // goes out at once, what follows waits for the tenth to end.
        const auto now = clock_->now();
        due = last_notice ? std::max(now, *last_notice + kLatency) : now;
      }
      const auto after = clock_->now();
      if (out_of_watches_ && after >= last_periodic + kDegradedPeriod) {
        last_periodic = after;
        due = after;
      }
      if (due && after >= *due) {
        due.reset();
        last_notice = after;
        callback_(context_);
      }
    }
  }

  std::vector<std::string> roots_;
  velmar_watch_callback callback_;
  void* context_;
  UniqueFd inotify_;
  UniqueFd stop_;
  MountTable mounts_;
  std::unordered_map<int, std::string> dirs_;
  bool out_of_watches_ = false;
  std::shared_ptr<WaitClock> clock_;
  std::thread thread_;
};

void* start_watch(const char* roots_json, velmar_watch_callback callback, void* context,
                  std::shared_ptr<WaitClock> clock) {
  if (!roots_json || !callback) return nullptr;
  const auto parsed = parse_bounded(roots_json);
  if (parsed.is_discarded() || !parsed.is_array() || parsed.empty()) return nullptr;
  std::vector<std::string> roots;
  for (const auto& element : parsed) {
    if (!element.is_string()) return nullptr;
    auto root = element.get<std::string>();
    if (!root.starts_with('/')) return nullptr;
    roots.push_back(std::move(root));
  }
  auto watch = std::make_unique<InotifyWatch>(std::move(roots), callback, context, std::move(clock));
  if (!watch->start()) return nullptr;
  return watch.release();
}

}  // namespace velmar::bridge

extern "C" void* velmar_watch_start(const char* roots_json, velmar_watch_callback callback, void* context) {
  return velmar::bridge::start_watch(roots_json, callback, context, velmar::steady_wait_clock());
}

extern "C" void velmar_watch_stop(void* handle) { delete static_cast<velmar::bridge::InotifyWatch*>(handle); }
