#pragma once
// Creating one Project or Group folder with its marker, together with the
// page's new app state, as one journalled transaction: staged in a private
// folder beside the root, published by one no-replace rename, committed by
// the conditional write of appstate.json.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "project_layout/layout_marker.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

struct CreatedLayoutEntry {
  LayoutMarkerKind kind = LayoutMarkerKind::Project;
  std::string id;
  std::string new_path;  // display form
  std::string entry_token;
  std::optional<std::string> project_id;
};

struct CreateLayoutDirectoryReceipt {
  CreatedLayoutEntry entry;
  std::string app_state_revision;
  std::string root_entry_token;
  std::optional<std::string> cleanup_pending_path;  // display form
};
Json to_json(const CreateLayoutDirectoryReceipt& receipt);

struct LayoutCreationRequest {
  std::filesystem::path root;
  LayoutMarkerKind kind = LayoutMarkerKind::Project;
  std::string id;
  std::string folder_name;
  std::optional<std::string> parent_project_id;
  std::string expected_root_entry_token;
  std::filesystem::path expected_parent_path;
  std::string expected_parent_entry_token;
  std::filesystem::path app_state_path;
  std::string expected_app_state_revision;
  std::string app_state_text;
};

// Called once the new folder is in the layout, before the checks that
// precede the commit; lets a caller see (or disturb) that moment.
using CreationObserver = std::function<void(const std::filesystem::path& published)>;

Result<CreateLayoutDirectoryReceipt, NativeError> create_layout_directory_transaction_with_observer(
    const LayoutCreationRequest& request, const CreationObserver& observer);

Result<CreateLayoutDirectoryReceipt, NativeError> create_project_directory_v2(
    const std::filesystem::path& root, std::string_view project_id, std::string_view folder_name,
    std::string_view expected_root_entry_token, const std::filesystem::path& app_state_path,
    std::string_view expected_app_state_revision, std::string_view app_state_text);

Result<CreateLayoutDirectoryReceipt, NativeError> create_group_directory_v2(
    const std::filesystem::path& root, std::string_view group_id, std::string_view folder_name,
    const std::optional<std::string>& project_id, std::string_view expected_root_entry_token,
    std::string_view expected_parent_path, std::string_view expected_parent_entry_token,
    const std::filesystem::path& app_state_path, std::string_view expected_app_state_revision,
    std::string_view app_state_text);

struct StagedLayoutDirectory {
  std::filesystem::path path;
  std::string entry_token;
};
// `created-layout-directory` holding only the kind's marker.
Result<StagedLayoutDirectory, NativeError> prepare_lifecycle_created_directory(
    const std::filesystem::path& transaction_folder, LayoutMarkerKind kind, std::string_view id);

Result<CreateLayoutDirectoryReceipt, NativeError> lifecycle_receipt_for_created_directory(
    const std::filesystem::path& root, const std::filesystem::path& created, LayoutMarkerKind kind,
    std::string_view id, const std::optional<std::string>& project_id, std::string_view app_state_text);

}  // namespace velmar::project_layout
