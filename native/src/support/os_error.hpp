#pragma once
// The text of a system error as the core shows it everywhere:
// "No such file or directory (os error 2)".
#include <cstring>
#include <string>

namespace velmar {

inline std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

}  // namespace velmar
