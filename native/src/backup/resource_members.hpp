#pragma once
// A document's Resources folder as the archive commands see it: authorised
// and opened beneath its grant, its members reached from that descriptor
// without following any link, and its Archive subfolder. Hidden entries,
// saved conversations and existing archives are never members.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/state_registry.hpp"
#include "support/unique_fd.hpp"

namespace velmar::backup {

inline constexpr const char* kArchiveFolder = "Archive";

struct ResourceFolder {
  std::filesystem::path document;  // canonical
  std::filesystem::path path;      // canonical
  UniqueFd fd;                     // opened beneath the grant that covers it
};

// The document and its Resources folder, both under a document grant.
Result<ResourceFolder, NativeError> authorized_folder(const StateRegistry& states, const std::string& document_path);

struct Member {
  std::filesystem::path path;  // the request joined to the folder, not resolved
  std::string entry;           // "/"-joined, relative to the folder
  UniqueFd dir;                // its parent, reached from the folder without links
  std::string name;
};

// A regular file inside the folder (relative or absolute request).
Result<Member, NativeError> resolve_member(const ResourceFolder& folder, const std::string& request);

// The Archive folder opened (a real directory, never a link), or none when
// it is missing and `create` is false.
struct ArchiveFolder {
  std::filesystem::path path;
  UniqueFd fd;
};
Result<std::optional<ArchiveFolder>, NativeError> archive_directory(const ResourceFolder& folder, bool create);

// `path` relative to `folder`, joined with "/" (invalid UTF-8 replaced).
std::string entry_name(const std::filesystem::path& folder, const std::filesystem::path& path);

// Not hidden, ending in ".zip" in any letter case.
bool is_archive_file_name(std::string_view name);

}  // namespace velmar::backup
