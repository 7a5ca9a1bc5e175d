#include "support/system_temp_dir.hpp"

#include <cstdlib>

namespace velmar {

std::filesystem::path system_temp_dir() {
  const char* dir = std::getenv("TMPDIR");
  std::filesystem::path path = dir && *dir ? dir : "/tmp";
  // "/tmp/" and "/tmp" name one folder; callers join names onto it.
  if (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
  return path;
}

}  // namespace velmar
