#include "bridge/mount_points.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace velmar::bridge {

namespace {

// A table past this size (tens of thousands of mounts) is read no further;
// the mounts it lists first are compared as before.
constexpr std::size_t kTableLimit = 8u << 20;

// mountinfo writes a space, tab, newline and backslash in a point as \ooo.
std::string unescaped(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
    if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

}  // namespace

std::set<std::string> mount_points_of(std::string_view text) {
  std::set<std::string> points;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Mount id, parent id, device, root, then the mount point.
    for (int field = 0; field < 4 && !line.empty(); ++field) {
      const auto space = line.find(' ');
      line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    const auto point = line.substr(0, line.find(' '));
    if (!point.empty()) points.insert(unescaped(point));
  }
  return points;
}

MountTable::MountTable() : fd_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {
  if (fd_ && !read(points_)) fd_.reset();
}

bool MountTable::read(std::set<std::string>& points) const {
  if (::lseek(fd_.get(), 0, SEEK_SET) < 0) return false;
  std::string text;
  char buffer[16384];
  while (text.size() < kTableLimit) {
    const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  // A line cut at the limit is left out, so that a half point is no change.
  if (text.size() >= kTableLimit) text.erase(text.rfind('\n') + 1);
  points = mount_points_of(text);
  return true;
}

std::vector<std::string> MountTable::changed() {
  std::vector<std::string> changed;
  std::set<std::string> now;
  if (!fd_ || !read(now)) return changed;
  std::set_symmetric_difference(points_.begin(), points_.end(), now.begin(), now.end(), std::back_inserter(changed));
  points_ = std::move(now);
  return changed;
}

}  // namespace velmar::bridge
