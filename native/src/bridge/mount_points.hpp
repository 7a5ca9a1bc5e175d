#pragma once
// The mount points of this process's mount namespace. inotify says nothing
// when a volume is mounted: /proc/self/mountinfo polls ready (POLLPRI)
// whenever the table changes, and comparing its points tells which.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/unique_fd.hpp"

namespace velmar::bridge {

// The mount points a mountinfo text names, their octal escapes undone.
std::set<std::string> mount_points_of(std::string_view mountinfo);

class MountTable {
 public:
  // Reads the table once; without it nothing is ever reported as changed.
  MountTable();
  // For poll(2) with POLLPRI; -1 without a table.
  int fd() const { return fd_.get(); }
  // The points mounted or unmounted since the last look.
  std::vector<std::string> changed();

 private:
  bool read(std::set<std::string>& points) const;
  UniqueFd fd_;
  std::set<std::string> points_;
};

}  // namespace velmar::bridge
