#pragma once
// The marker files that make a folder a Project or a Group, the identity
// rule, and the record in which a marker problem is reported.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

enum class LayoutMarkerKind { Project, Group };

const char* kind_json(LayoutMarkerKind kind);          // "project", "group"
const char* kind_display_name(LayoutMarkerKind kind);  // "Project", "Group"
const char* marker_file_name(LayoutMarkerKind kind);   // ".velmar-project.json", ...
LayoutMarkerKind other_kind(LayoutMarkerKind kind);

inline constexpr std::size_t kMarkerSizeLimit = 4096;

struct LayoutMarker {
  std::uint32_t schema_version = 1;
  LayoutMarkerKind kind = LayoutMarkerKind::Project;
  std::string id;
};

// Declaration order is the sort order of issues with the same path.
enum class MarkerIssueCode {
  ConflictingMarkers, DuplicateIdentity, InvalidIdentity, InvalidNesting, MalformedMarker,
  MarkerKindMismatch, MarkerTooLarge, MarkerUnreadable, NonRegularMarker, SymbolicLayoutEntry,
  UnmanagedProjectEntry, UnsupportedMarkerVersion, WrongSuffix,
};
const char* issue_code_name(MarkerIssueCode code);

struct MarkerIssue {
  MarkerIssueCode code;
  std::string path;                        // display form
  std::optional<std::string> marker_path;  // display form
  std::optional<std::string> id;
  std::string message;
};
Json to_json(const MarkerIssue& issue);

MarkerIssue issue(MarkerIssueCode code, const std::filesystem::path& directory,
                  const std::optional<std::filesystem::path>& marker_path, std::optional<std::string> id,
                  std::string message);

// 1–512 bytes, no blank at either end, no control character.
Result<Ok, NativeError> validate_id(std::string_view id);

// The exact bytes a marker file holds.
Result<std::string, NativeError> marker_bytes(LayoutMarkerKind kind, std::string_view id);

struct MarkerRead {
  bool present = false;                // anything exists at the marker path
  std::optional<LayoutMarker> marker;  // only when fully valid
};
// Never fails: a problem becomes at most one issue appended to `issues`.
// The same for the folder open as `dir`, shown as `directory`.
MarkerRead read_marker_at(int dir, const std::filesystem::path& directory, LayoutMarkerKind kind,
                          std::vector<MarkerIssue>& issues);
MarkerRead read_marker(const std::filesystem::path& directory, LayoutMarkerKind kind,
                       std::vector<MarkerIssue>& issues);

// The raw bytes, for callers that compare a marker with what they wrote.
Result<std::string, NativeError> read_exact_marker_bytes(const std::filesystem::path& marker_path);

}  // namespace velmar::project_layout
