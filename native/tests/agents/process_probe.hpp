#pragma once
// Whether processes are gone: a zombie counts as gone, since it runs
// nothing and holds no pipe.
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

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

// A killed process may still show as running for a moment after kill()
// returns: the kernel ends it asynchronously. Answers whether `still_there`
// turned false within a few seconds.
template <class Probe>
bool gone_soon(Probe still_there) {
  for (int i = 0; i < 3000 && still_there(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !still_there();
}

}  // namespace velmar::agents::testing
