#pragma once
// Sees every open, read or change of an outside folder and of what it holds,
// to prove that code racing a swapped parent never reached it: inotify
// reports opens and reads that leave no trace in the tree itself.
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "support/unique_fd.hpp"

namespace velmar::test {

// Every folder below `dir` (and `dir`) watched for any access or change.
class OutsideWatch {
 public:
  explicit OutsideWatch(const std::filesystem::path& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    constexpr uint32_t kAll = IN_ACCESS | IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                              IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF;
    std::vector<std::filesystem::path> folders{dir};
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      if (e.is_directory() && !e.is_symlink()) folders.push_back(e.path());
    for (const auto& folder : folders) ::inotify_add_watch(fd_.get(), folder.c_str(), kAll);
  }
  // The number of events seen since the watch began.
  int events() {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd_.get(), buf, sizeof buf);
      if (n <= 0) return count_;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (!(e->mask & IN_IGNORED)) ++count_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

 private:
  UniqueFd fd_;
  int count_ = 0;
};

}  // namespace velmar::test
