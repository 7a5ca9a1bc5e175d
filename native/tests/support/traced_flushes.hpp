#pragma once
// Flush calls found in a `strace -f -y` record (see durability_trace.hpp),
// with where each began and ended, to check what reached the device before
// a later call.
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace velmar::test {

// One flush call in the record: where it began and ended. A call made on
// another thread while a traced call was under way on this one ends on a
// "resumed" line of the same process.
struct Flush {
  std::size_t began = 0;
  std::optional<std::size_t> ended;
};

inline bool holds_all(const std::string& line, const std::vector<std::string>& parts) {
  for (const auto& part : parts)
    if (line.find(part) == std::string::npos) return false;
  return true;
}

// The first call of `call` whose line holds every one of `parts`.
inline std::optional<Flush> first_flush(const std::vector<std::string>& lines, const std::string& call,
                                 const std::vector<std::string>& parts) {
  std::optional<Flush> found;
  std::string pid;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string line_pid = line.substr(0, line.find(' '));
    if (!found) {
      if (line.find(" " + call + "(") == std::string::npos || !holds_all(line, parts)) continue;
      found = Flush{i, std::nullopt};
      pid = line_pid;
      if (line.find("<unfinished") == std::string::npos) found->ended = i;
    } else if (!found->ended && line_pid == pid && line.find("<... " + call + " resumed>") != std::string::npos) {
      found->ended = i;
    }
  }
  return found;
}

inline std::optional<std::size_t> first_line(const std::vector<std::string>& lines, const std::string& call,
                                      const std::string& containing) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(" " + call + "(") != std::string::npos && lines[i].find(containing) != std::string::npos)
      return i;
  return std::nullopt;
}

// The descriptor a traced call was made on, as the number it shows first.
inline std::optional<int> descriptor_of(const std::string& line, const std::string& call) {
  const auto at = line.find(" " + call + "(");
  if (at == std::string::npos) return std::nullopt;
  const char* digits = line.c_str() + at + call.size() + 2;
  char* end = nullptr;
  const long fd = std::strtol(digits, &end, 10);
  if (end == digits) return std::nullopt;
  return static_cast<int>(fd);
}

// Where the descriptor of the call on line `at` was opened, followed back
// through its duplicates: the line of the open that made it. A write-back
// error another flush of the file system took in first is answered only to
// descriptors opened before it.
inline std::optional<std::size_t> opened_at(const std::vector<std::string>& lines, std::size_t at, const std::string& call) {
  auto fd = descriptor_of(lines[at], call);
  for (std::size_t i = at; fd && i-- > 0;) {
    const std::string& line = lines[i];
    if (line.find(" = " + std::to_string(*fd) + "<") == std::string::npos) continue;
    if (line.find(" openat(") != std::string::npos || line.find("<... openat resumed>") != std::string::npos) return i;
    if (line.find(" fcntl(") != std::string::npos && line.find("F_DUPFD") != std::string::npos)
      fd = descriptor_of(line, "fcntl");
  }
  return std::nullopt;
}

}  // namespace velmar::test
