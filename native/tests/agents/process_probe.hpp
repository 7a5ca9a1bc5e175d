#pragma once
// Whether processes are gone: a zombie counts as gone, since it runs
// nothing and holds no pipe.
#include <sys/types.h>

#include <fstream>
#include <string>

namespace velmar::agents::testing {

inline bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Any live process of the group.
inline bool group_alive(pid_t pgid) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    long ppid = 0, group = 0;
    rest >> state >> ppid >> group;
    if (group == pgid && state != "Z") return true;
  }
  return false;
}

}  // namespace velmar::agents::testing
