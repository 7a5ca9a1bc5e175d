#pragma once
// Layout paths opened without following any link. The root is reached
// without links by rule and nothing the layout touches beneath it may be a
// link, so the kernel resolves each path component by component and refuses
// one swapped for a link between a check and its use, instead of following
// it out of the root. Every later step works relative to the descriptor
// opened here.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/granted_path.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::project_layout {

// `path` (absolute) opened with `flags`, no link followed on the way or at
// the end; the fd or errno (ELOOP for a link met).
Result<UniqueFd, int> open_without_links(const std::filesystem::path& path, int flags);

// The folder `path` itself; `operation` names the failure.
Result<UniqueFd, NativeError> open_layout_folder(const std::filesystem::path& path, const char* operation);

// The folder holding `path`, with the last component as the name.
Result<GrantedPath, NativeError> open_layout_parent(const std::filesystem::path& path, const char* operation);

// The steps of the write kit on layout paths, each resolved here and run at
// the folder descriptor, under the write kit's step names.
// A regular file opened for reading (not_found when it or its folder is
// missing).
Result<UniqueFd, NativeError> open_layout_file(const std::filesystem::path& path);
// Its revision, or none when it is missing.
Result<std::optional<std::string>, NativeError> layout_file_revision_if_exists(const std::filesystem::path& path);
// revision_conflict unless the file holds bytes of `expected_revision`.
Result<Ok, NativeError> check_layout_revision(const std::filesystem::path& path, std::string_view expected_revision);
Result<Ok, NativeError> layout_rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to);
Result<Ok, NativeError> sync_layout_folder(const std::filesystem::path& folder);
void sync_layout_folder_after_commit(const std::filesystem::path& folder, std::string_view operation);
// The same flush for a change the layout recovery made on its own: a failure
// is one line "Velmar: {operation}: committed, but ..." and never an error.
void sync_layout_folder_or_report(const std::filesystem::path& folder, std::string_view operation);
// unlinkat (`flags` 0 or AT_REMOVEDIR) and mkdirat as the step `step`.
Result<Ok, NativeError> layout_unlink(const std::filesystem::path& path, int flags, std::string_view step);
Result<Ok, NativeError> layout_mkdir(const std::filesystem::path& path, mode_t mode, std::string_view step);
// The names in a folder, `.` and `..` left out.
Result<std::vector<std::string>, NativeError> list_layout_folder(const std::filesystem::path& folder,
                                                                 const char* operation);

}  // namespace velmar::project_layout
