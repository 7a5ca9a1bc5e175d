#pragma once
// The records of a transfer archive's manifest.json, how they are decoded
// (key order, required/optional/defaulted members, tolerant and strict
// records, positional forms) and written (pretty for the archive, compact
// for the inspection reply).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace velmar::transfer {

inline constexpr const char* kFormatName = "velmar-transfer";
inline constexpr std::uint32_t kFormatVersion = 2;
inline constexpr const char* kAppStateEntry = "state/appstate.json";
inline constexpr const char* kManifestEntry = "manifest.json";
inline constexpr const char* kExcludedReason = "excluded_from_transfer";
inline constexpr const char* kMissingReason = "missing_at_export";
inline constexpr std::string_view kExcluded[] = {"socials_credentials", "native_grants", "calendar_authorization",
                                                 "derived_caches"};

struct TransferSourceRoot {
  std::string id;
  std::string source_path;
  std::string archive_prefix;
};

struct TransferDocument {
  std::string source_path;
  std::optional<std::string> root_id;
  std::string relative_path;
  std::string archive_path;
  std::uint64_t bytes = 0;
  std::string sha256;
};

enum class TransferGhostKind { File, App, Folder };

struct TransferGhost {
  std::string id;
  TransferGhostKind kind = TransferGhostKind::File;
  std::string original_path;
  std::string title;
  std::string reason = kExcludedReason;
  std::optional<std::string> document_source_path;
  std::optional<std::string> document_archive_path;
  std::optional<std::string> resource_id;
  std::optional<std::string> root_id;
  std::optional<std::string> relative_path;
  std::optional<std::uint64_t> bytes;
  std::optional<std::string> modified_at;
};

enum class TransferHierarchyKind { Project, Group, DisconnectedGroup };

struct TransferHierarchyEntry {
  TransferHierarchyKind kind = TransferHierarchyKind::Project;
  std::string id;
  std::string root_id;
  std::string relative_directory;
  std::optional<std::string> project_id;
  bool operator==(const TransferHierarchyEntry&) const = default;
};

struct TransferCompanion {
  std::string root_id;
  std::string owner_relative_path;
  std::string relative_directory;
};

struct TransferManifest {
  std::string format;
  std::uint32_t format_version = 0;
  std::string exported_at;
  std::string source_app_version;
  std::string app_state_archive_path;
  std::vector<TransferSourceRoot> roots;
  std::vector<TransferDocument> documents;
  std::vector<TransferGhost> ghosts;
  std::vector<TransferHierarchyEntry> hierarchy;
  std::vector<TransferCompanion> companions;
  std::vector<std::string> excluded;
};

struct TransferLayoutMarker {
  std::uint32_t schema_version = 0;
  std::string kind;  // "project" or "group"
  std::string id;
};

// The precondition the page sends for one exported document.
struct TransferDocumentPrecondition {
  std::string source_path;
  std::string sha256;
};

const char* hierarchy_kind_text(TransferHierarchyKind kind);
const char* ghost_kind_text(TransferGhostKind kind);

// Decoding from bytes: exactly one JSON value, white space around it. The
// message is the decoder's own ("missing field `bytes`", ...).
Result<TransferManifest, std::string> decode_manifest(std::string_view bytes);
Result<TransferLayoutMarker, std::string> decode_layout_marker(std::string_view bytes);

// Decoding of the page's argument records from a parsed value.
Result<TransferSourceRoot, std::string> decode_source_root(const nlohmann::json& value);
Result<TransferDocumentPrecondition, std::string> decode_precondition(const nlohmann::json& value);
Result<TransferGhost, std::string> decode_ghost(const nlohmann::json& value);

std::string write_manifest_pretty(const TransferManifest& manifest);
std::string write_manifest_compact(const TransferManifest& manifest);
// The manifest as the inspection reply carries it.
Json manifest_to_json(const TransferManifest& manifest);

}  // namespace velmar::transfer
