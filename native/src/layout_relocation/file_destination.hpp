#pragma once
// Who owns the folder a moved Markdown document goes into (the root, one
// Group, the top of one Project, an Archived folder, or anywhere when it
// comes out of one) and the checks that bind the destination folder to it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layout_relocation/layout_journal.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::layout_relocation {

struct FileDestinationOwner {
  enum class Kind { Root, Group, Project, Archive, Unarchive };
  Kind kind = Kind::Root;
  std::string id;  // Group and Project only

  // From the command's three optional arguments; a contradiction is refused.
  static Result<FileDestinationOwner, NativeError> decide(const std::optional<std::string>& group_id,
                                                          const std::optional<std::string>& project_id,
                                                          std::optional<ArchiveDirection> direction);
  static Result<FileDestinationOwner, NativeError> from_journal(const LayoutTransactionJournal& journal);
};

// A folder strictly beneath the root named exactly "Archived". Text only.
bool is_archive_folder(const std::filesystem::path& root, const std::filesystem::path& folder);
// Markdown or a locked document, any letter case of the extension.
bool is_relocatable_document_path(const std::filesystem::path& path);

// An unarchived document must come out of an Archived folder.
Result<Ok, NativeError> verify_file_source_binding(const std::filesystem::path& root,
                                                   const std::filesystem::path& source,
                                                   const FileDestinationOwner& owner);

Result<Ok, NativeError> verify_file_destination_parent_binding(const std::filesystem::path& root,
                                                               const std::filesystem::path& destination,
                                                               const std::filesystem::path& expected_parent,
                                                               const FileDestinationOwner& owner);
// The binding, then the parent's entry token.
Result<Ok, NativeError> verify_file_destination_parent(const std::filesystem::path& root,
                                                       const std::filesystem::path& destination,
                                                       const std::filesystem::path& expected_parent,
                                                       std::string_view expected_token,
                                                       const FileDestinationOwner& owner);
// Just before the rename: document writes into the parent may have changed
// its time, which is put back from the captured records.
Result<Ok, NativeError> revalidate_file_destination_parent(
    const std::filesystem::path& root, const std::filesystem::path& destination,
    const std::filesystem::path& parent, std::string_view expected_token, const DirectoryEntryIdentity& identity,
    const FileDestinationOwner& owner, const std::vector<DirectoryRollbackMetadata>& records);

// False when nothing is there; true for one regular file with one link.
Result<bool, NativeError> optional_real_regular_file(const std::filesystem::path& path);

}  // namespace velmar::layout_relocation
