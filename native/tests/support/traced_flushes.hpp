#pragma once
// Flush calls found in a `strace -f -y` record (see durability_trace.hpp),
// with where each began and ended, to check what reached the device before
// a later call.
#include <cstddef>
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

}  // namespace velmar::test
