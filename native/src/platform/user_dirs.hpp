#pragma once
// The user's named folders as the desktop configures them (user-dirs.dirs).
#include <filesystem>
#include <optional>

namespace velmar {

// The configured documents folder when it is an absolute path.
std::optional<std::filesystem::path> xdg_documents_dir();

}  // namespace velmar
