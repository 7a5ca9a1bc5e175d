#pragma once
// The organize migration: one granted library turned into the Group/Project
// layout in one step, behind a verified recovery copy, durable journals and
// a mutation sentinel on the root. A failed step is undone in place and the
// library proved back to its manifest; a crash is settled by recovery.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "organize/organize_journal.hpp"
#include "project_layout/marker_scan.hpp"

namespace velmar::organize {

struct OrganizedDocumentWriteReceipt {
  std::string original_path;
  std::string final_path;
  std::string revision;
};

struct OrganizeProjectLayoutReceipt {
  std::string backup_path;
  std::string backup_method;
  std::string app_state_revision;
  std::string root_entry_token;
  std::vector<project_layout::ProjectMarkerEntry> projects;
  std::vector<project_layout::GroupMarkerEntry> groups;
  std::vector<LayoutPathRemap> remaps;
  std::vector<OrganizedDocumentWriteReceipt> document_writes;
};
Json to_json(const OrganizeProjectLayoutReceipt& receipt);

// The five phases the page is told about, each at most once, in order.
inline constexpr const char* kCheckingLibraryStarted = "checking_library_started";
inline constexpr const char* kCheckingLibraryComplete = "checking_library_complete";
inline constexpr const char* kRecoveryCopyStarted = "recovery_copy_started";
inline constexpr const char* kRecoveryCopyComplete = "recovery_copy_complete";
inline constexpr const char* kMutationStarted = "mutation_started";
using ProgressEmitter = std::function<void(std::string_view phase)>;

// `request.root` is the authorised root; the driver resolves and locks it,
// and settles interrupted layout work first.
Result<OrganizeProjectLayoutReceipt, NativeError> organize_project_layout_with_progress(OrganizeRequest request,
                                                                                        const ProgressEmitter& emit);

// A new folder with its marker, staged under a private name and published
// by a rename that replaces nothing; its entry token.
Result<std::string, NativeError> create_marked_directory(const std::filesystem::path& parent,
                                                         const std::filesystem::path& path,
                                                         project_layout::LayoutMarkerKind kind, std::string_view id);

// Where a document lies after the Group moves: the first Group whose source
// is a component-wise prefix of the path takes it along.
std::filesystem::path remap_document_path(const std::filesystem::path& path, const std::vector<PreparedGroup>& groups);

}  // namespace velmar::organize
