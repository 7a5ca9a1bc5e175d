#pragma once
// One of the interface's projects as the page menu shows it.
#include <set>
#include <string>

namespace velmar::browser {

struct MenuProject {
  std::string id;
  std::string name;              // trimmed, at most 80 characters
  std::set<std::string> keys;    // page match keys of its connected pages
  bool operator==(const MenuProject&) const = default;
};

}  // namespace velmar::browser
