#pragma once
// The user's file manager as the file commands see it. The app registers
// the desktop's own at start; tests register fakes.
#include <filesystem>
#include <string>

#include "support/result.hpp"

namespace velmar {

class FileManager {
 public:
  virtual ~FileManager() = default;
  // Shows `path` selected in its folder, or at least opens that folder. The
  // error is the text shown to the user.
  virtual Result<Ok, std::string> reveal(const std::filesystem::path& path) = 0;
};

}  // namespace velmar
