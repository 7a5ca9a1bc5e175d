#pragma once
// Deleting one empty Group or Project folder together with the page's new
// app state, as one journalled transaction: the folder is moved into the
// private transaction folder, the app state is committed, and only then is
// the quarantined folder removed.
#include <filesystem>
#include <optional>
#include <string>

#include "project_layout/layout_marker.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

struct DeleteDirectoryRequest {
  std::string id;
  std::string expected_root_entry_token;
  std::string expected_entry_token;
  std::string expected_app_state_revision;
  std::string app_state_text;
};

struct LayoutDeleteReceipt {
  LayoutMarkerKind kind = LayoutMarkerKind::Project;
  std::string id;
  std::string deleted_path;  // display form, where the folder stood
};

struct DeleteDirectoryReceipt {
  LayoutDeleteReceipt entry;
  std::string app_state_revision;
  std::string root_entry_token;
  std::optional<std::string> cleanup_pending_path;
};
// Keyed "project" or "group" by the kind; no cleanupPendingPath when none.
Json to_json(const DeleteDirectoryReceipt& receipt);

// `root` is the authorised root.
Result<DeleteDirectoryReceipt, NativeError> delete_project_directory_v2(const std::filesystem::path& root,
                                                                        const DeleteDirectoryRequest& request,
                                                                        const std::filesystem::path& app_state_path);
Result<DeleteDirectoryReceipt, NativeError> delete_group_directory_v2(const std::filesystem::path& root,
                                                                      const DeleteDirectoryRequest& request,
                                                                      const std::filesystem::path& app_state_path);

}  // namespace velmar::project_layout
