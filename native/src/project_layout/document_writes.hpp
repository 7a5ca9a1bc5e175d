#pragma once
// Markdown documents a layout transaction rewrites together with its folder
// change: the command input, validation, publishing that keeps the original
// bytes (and the file's metadata) in the transaction's `document-originals/`,
// undo while the command runs, undo from the journal in recovery, and the
// check of a committed transaction's documents.
#include <filesystem>
#include <string>
#include <vector>

#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

inline constexpr std::size_t kDocumentWriteLimit = 67108864;
inline constexpr const char* kDocumentOriginalsName = "document-originals";

// One item of a command's `documentWrites`.
struct OrganizeDocumentWriteInput {
  std::string path;
  std::string expected_revision;
  std::string text;
};

struct PreparedDocumentWrite {
  std::filesystem::path path;
  std::string expected_revision;
  std::string text;
};

struct PublishedDocumentRollback {
  std::filesystem::path path;
  std::filesystem::path original;
  std::string expected_revision;
  std::string new_revision;
};

// One entry of a journal's `documentWrites`; entry i belongs to the files
// numbered i in `document-originals/`.
struct JournalDocumentWrite {
  std::string path;
  std::string expected_revision;
  std::string new_revision;
  bool operator==(const JournalDocumentWrite&) const = default;
};

// What the check of a committed transaction needs of its layout journal:
// where the moved entry was and went, so each document's final place is
// known.
struct DocumentWriteJournalView {
  std::string kind;  // "project", "group", "file", "adoption", "group_adoption"
  std::string source_path;
  std::string destination_path;
  bool has_resource_folder_identity = false;
  std::vector<JournalDocumentWrite> document_writes;
};

// Decodes a `documentWrites` array: each item an object with exactly `path`,
// `expectedRevision` and `text`, or an array of those three strings. The
// failure is the decoder's message.
Result<std::vector<OrganizeDocumentWriteInput>, std::string> parse_document_write_inputs(const nlohmann::json& value);

Json to_json(const JournalDocumentWrite& write);
Json to_json(const std::vector<JournalDocumentWrite>& writes);
// All three keys required, unknown keys skipped.
Result<JournalDocumentWrite, std::string> journal_document_write_from_json(const Json& value);
Result<std::vector<JournalDocumentWrite>, std::string> journal_document_writes_from_json(const Json& value);
// The journal records of prepared writes, in order.
std::vector<JournalDocumentWrite> journal_document_writes(const std::vector<PreparedDocumentWrite>& writes);

// "00000012.original" and "00000012.published" for write 12.
std::string document_original_name(std::size_t index);
std::string document_published_name(std::size_t index);

Result<std::vector<PreparedDocumentWrite>, NativeError> prepare_root_document_writes(
    const std::filesystem::path& root, const std::vector<OrganizeDocumentWriteInput>& inputs);

// A regular file with one link, reached from the root through real folders.
Result<Ok, NativeError> ensure_real_regular_file_beneath(const std::filesystem::path& root,
                                                         const std::filesystem::path& path);
// Every folder from the root down to the path's parent is a real directory.
Result<Ok, NativeError> validate_real_document_parent(const std::filesystem::path& root,
                                                      const std::filesystem::path& path);

// The folder for documents' former bytes inside a transaction folder, both
// flushed; with ByCaller left to the caller's flush of the two before
// anything relies on them, so that the flush need not wait behind another.
enum class OriginalsFlush { Now, ByCaller };
Result<std::filesystem::path, NativeError> create_document_originals_directory(
    const std::filesystem::path& transaction_folder, OriginalsFlush flush = OriginalsFlush::Now);

// Never returns with the document missing unless moving it back failed too,
// and then the error names where the old bytes are.
Result<PublishedDocumentRollback, NativeError> publish_prepared_document(const PreparedDocumentWrite& write,
                                                                         const std::filesystem::path& originals,
                                                                         std::size_t index);

Result<Ok, NativeError> rollback_published_document(const PublishedDocumentRollback& published);

// Recovery of an uncommitted transaction: every journalled document holds
// its old bytes again. Can be run again after a partial run.
Result<Ok, NativeError> rollback_transaction_documents(const std::filesystem::path& root,
                                                       const std::filesystem::path& transaction_folder,
                                                       const std::vector<JournalDocumentWrite>& writes);

Result<Ok, NativeError> verify_committed_transaction_documents(const std::filesystem::path& root,
                                                               const std::filesystem::path& transaction_folder,
                                                               const DocumentWriteJournalView& journal);

}  // namespace velmar::project_layout
