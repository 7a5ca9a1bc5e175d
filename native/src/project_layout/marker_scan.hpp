#pragma once
// One walk of a Velmar root that lists its valid Projects and Groups with
// their identities and entry tokens, and every marker problem it meets.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "project_layout/layout_marker.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

inline constexpr std::size_t kScanEntryLimit = 100000;
inline constexpr std::size_t kScanDepthLimit = 64;

struct ProjectMarkerEntry {
  std::string id;
  std::string folder_path;  // display form
  std::string entry_token;
};

struct GroupMarkerEntry {
  std::string id;
  std::string folder_path;
  std::string entry_token;
  std::optional<std::string> project_id;  // none for a Group in the root
};

struct MarkerScan {
  std::string root_path;
  std::string root_entry_token;
  std::vector<ProjectMarkerEntry> projects;  // by folder_path
  std::vector<GroupMarkerEntry> groups;      // by folder_path
  std::vector<MarkerIssue> issues;           // by path, then code
  // Every folder carrying each (kind, identity), in walk order; not sent.
  std::map<std::pair<LayoutMarkerKind, std::string>, std::vector<std::filesystem::path>> identities;
};
Json to_json(const ProjectMarkerEntry& entry);
Json to_json(const GroupMarkerEntry& entry);
Json to_json(const MarkerScan& scan);

// The caller holds the root lock; `root` is already resolved.
Result<MarkerScan, NativeError> scan_unlocked(const std::filesystem::path& root);
// Resolves the root and scans it under its lock.
Result<MarkerScan, NativeError> scan_markers(const std::filesystem::path& root);

// A directory below the root whose name ends with ".app" in any ASCII case.
bool is_app_bundle(std::string_view name, std::size_t depth, bool is_directory);

Result<ProjectMarkerEntry, NativeError> find_project(const std::vector<ProjectMarkerEntry>& projects,
                                                     std::string_view id);
Result<GroupMarkerEntry, NativeError> find_group(const std::vector<GroupMarkerEntry>& groups, std::string_view id);

}  // namespace velmar::project_layout
