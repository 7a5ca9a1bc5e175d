#pragma once
// The folders a saved document keeps its conversations in, opened by
// descriptor through the document's own (granted) folder, so a folder
// swapped for a link on the way is never followed.
#include <filesystem>
#include <optional>
#include <string>

#include "fs/granted_path.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::conversations {

inline constexpr const char* kConversationsFolder = "Conversations";

struct OpenFolder {
  UniqueFd fd;
  std::filesystem::path path;
};

// The owner's managed resource folder; none when it has none.
Result<std::optional<OpenFolder>, NativeError> open_resource_folder(const GrantedPath& owner);
// The same, created with its marker when missing.
Result<OpenFolder, NativeError> ensure_resource_folder(const GrantedPath& owner);

// `name` in the open folder `dir` as a real directory (a link is not
// followed); the descriptor or errno.
Result<UniqueFd, int> open_subfolder(int dir, const std::string& name);

// Paths equal component by component: repeated separators, "." components
// and a trailing separator do not count.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// At most `limit` bytes of the open file; errno on failure.
Result<std::string, int> read_at_most(int fd, std::size_t limit);

}  // namespace velmar::conversations
