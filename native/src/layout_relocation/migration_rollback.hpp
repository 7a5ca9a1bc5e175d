#pragma once
// The undo log of a layout change made in steps: every completed step is
// appended right after it succeeds, and a failure later walks the log back,
// newest first, checking that each thing is still exactly what the change
// left before it is touched. A step that cannot be undone is reported and
// the rest still undone.
#include <filesystem>
#include <string>
#include <vector>

#include "project_layout/document_writes.hpp"
#include "project_layout/layout_marker.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::layout_relocation {

struct MovedLayoutRollback {
  std::string id;
  std::filesystem::path source_path;
  std::filesystem::path destination_path;
  std::string entry_token;  // taken before the move; a rename keeps it
  project_layout::LayoutMarkerKind kind = project_layout::LayoutMarkerKind::Group;
};

// A Project folder the organize migration created, with its marker.
struct CreatedProjectRollback {
  std::string project_id;
  std::filesystem::path folder_path;
  std::string marker_revision;
};

// A Group marker the organize migration wrote into an existing folder.
struct CreatedGroupMarkerRollback {
  std::string group_id;
  std::filesystem::path folder_path;
  std::string marker_revision;
};

struct MigrationRollback {
  std::vector<CreatedProjectRollback> created_projects;
  std::vector<CreatedGroupMarkerRollback> created_group_markers;
  std::vector<project_layout::PublishedDocumentRollback> published_documents;
  std::vector<MovedLayoutRollback> moved_directories;
};

// Folders back first, then documents, then created Group markers, then
// created Projects (only while they hold nothing but their marker); every
// failure collected into one io_error "Rollback Project-layout organization".
Result<Ok, NativeError> rollback_migration(const MigrationRollback& log);

}  // namespace velmar::layout_relocation
