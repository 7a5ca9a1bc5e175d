/*
 * Turns a lifecycle journal record into JSON text and back, and publishes it in a transaction
 * folder. Writing goes from the record to size-checked text, then to a preparing file that is
 * renamed into place. Parsing goes the other way and stops at the first key, type or kind that
 * does not fit. It judges form only; whether the status, tokens and paths make sense is left to
 * validate_lifecycle_journal.
 */
#include "project_layout/lifecycle_journal.hpp"

#include <array>

#include "fs/atomic_write.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/no_link_path.hpp"
#include "support/strict_json.hpp"
#include "project_layout/transaction_files.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;
using Kind = LifecycleTransactionKind;

namespace {

// One table serves both directions, so a kind written by lifecycle_kind_json is read back as the
// same kind. A new kind needs an entry here and a larger array size.
constexpr std::array<std::pair<Kind, const char*>, 4> kKinds{{{Kind::CreateProject, "create_project"},
                                                               {Kind::CreateGroup, "create_group"},
                                                               {Kind::DeleteProject, "delete_project"},
                                                               {Kind::DeleteGroup, "delete_group"}}};

// An absent value is written as an explicit null, so the key itself still appears in the text.
Json optional_json(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

const char* lifecycle_kind_json(Kind kind) {
  for (const auto& [k, word] : kKinds)
    if (k == kind) return word;
  // Reached only for a value outside the table. The empty word matches no entry, so the parser
  // would refuse a journal that held it.
  return "";
}

Json to_json(const LifecycleTransactionJournal& j) {
  Json metadata = Json::array();
  for (const auto& m : j.directory_metadata) metadata.push_back(to_json(m));
  return {{"schemaVersion", j.schema_version},
          {"status", j.status},
          {"rootPath", j.root_path},
          {"kind", lifecycle_kind_json(j.kind)},
          {"id", j.id},
          {"projectId", optional_json(j.project_id)},
          {"path", j.path},
          {"expectedRootEntryToken", j.expected_root_entry_token},
          {"expectedEntryToken", j.expected_entry_token},
          {"expectedParentEntryToken", optional_json(j.expected_parent_entry_token)},
          {"expectedAppStateRevision", j.expected_app_state_revision},
          {"newAppStateRevision", j.new_app_state_revision},
          {"directoryMetadata", std::move(metadata)}};
}

Result<std::string, NativeError> serialize_lifecycle_journal(const LifecycleTransactionJournal& journal) {
  std::string text;
  // Standard exceptions from building or dumping the JSON become an error result here, so callers
  // have only the Result to handle.
  try {
    text = to_json(journal).dump(2) + "\n";
  } catch (const std::exception& e) {
    return fail(migration_invalid(std::string("serialize layout lifecycle journal: ") + e.what()));
  }
  // The final line feed counts towards the limit: a text of exactly 67108864 bytes passes, one
  // byte more is refused. read_journal applies the same bound when recovery reads the file.
  if (text.size() > kJournalLimit)
    return fail(NativeError::limit_reached("layout transaction journals are limited to " +
                                           std::to_string(kJournalLimit) + " bytes"));
  return text;
}

Result<LifecycleTransactionJournal, std::string> parse_lifecycle_journal(std::string_view bytes) {
  using record::Key;
  VELMAR_TRY(Json doc, parse_strict_json(bytes));
  VELMAR_TRY_VOID(record::exact_keys(doc,
                                     {Key{"schemaVersion", true}, Key{"status", true}, Key{"rootPath", true},
                                      Key{"kind", true}, Key{"id", true}, Key{"projectId", false}, Key{"path", true},
                                      Key{"expectedRootEntryToken", true}, Key{"expectedEntryToken", true},
                                      Key{"expectedParentEntryToken", false}, Key{"expectedAppStateRevision", true},
                                      Key{"newAppStateRevision", true}, Key{"directoryMetadata", true}},
                                     "the lifecycle journal"));
  LifecycleTransactionJournal j;
  // The UINT32_MAX bound is what keeps the narrowing cast below from losing digits.
  VELMAR_TRY(auto version, record::unsigned_field(doc, "schemaVersion", UINT32_MAX));
  j.schema_version = static_cast<std::uint32_t>(version);
  VELMAR_TRY(j.status, record::string_field(doc, "status"));
  VELMAR_TRY(j.root_path, record::string_field(doc, "rootPath"));
  VELMAR_TRY(std::string kind, record::string_field(doc, "kind"));
  bool known = false;
  // Without the `known` flag an unmatched word would leave the default CreateProject in place, and
  // recovery would act on the wrong kind.
  for (const auto& [k, word] : kKinds)
    if (kind == word) j.kind = k, known = true;
  if (!known) return fail("`kind` \"" + kind + "\" is not a lifecycle transaction kind");
  VELMAR_TRY(j.id, record::string_field(doc, "id"));
  VELMAR_TRY(j.project_id, record::optional_string_field(doc, "projectId"));
  VELMAR_TRY(j.path, record::string_field(doc, "path"));
  VELMAR_TRY(j.expected_root_entry_token, record::string_field(doc, "expectedRootEntryToken"));
  VELMAR_TRY(j.expected_entry_token, record::string_field(doc, "expectedEntryToken"));
  VELMAR_TRY(j.expected_parent_entry_token, record::optional_string_field(doc, "expectedParentEntryToken"));
  VELMAR_TRY(j.expected_app_state_revision, record::string_field(doc, "expectedAppStateRevision"));
  VELMAR_TRY(j.new_app_state_revision, record::string_field(doc, "newAppStateRevision"));
  // The key was required by exact_keys above, so at() finds it. An empty array passes here;
  // validate_lifecycle_journal refuses it later, as the root's record is then missing.
  const Json& metadata = doc.at("directoryMetadata");
  if (!metadata.is_array()) return fail(std::string("`directoryMetadata` is not an array"));
  for (const auto& m : metadata) {
    VELMAR_TRY(auto entry, directory_metadata_from_json(m));
    j.directory_metadata.push_back(std::move(entry));
  }
  return j;
}

Result<Ok, NativeError> write_lifecycle_transaction_journal(const fs::path& folder,
                                                            const LifecycleTransactionJournal& journal) {
  // Built whole first, so the size limit holds before any file exists.
  VELMAR_TRY(std::string text, serialize_lifecycle_journal(journal));
  // Both names lie in the same folder, so the rename does not have to cross a file system.
  const fs::path preparing = folder / kLifecycleJournalPreparingName;
  VELMAR_TRY_VOID(write_new_file(preparing, text, "Prepare layout lifecycle transaction journal"));
  // The no-replace rename is the moment the transaction becomes journalled;
  // recovery treats a folder with only `.preparing` as never started.
  VELMAR_TRY_VOID(layout_rename_noreplace(preparing, folder / kLifecycleJournalName));
  // Flushes the rename itself. An error from here is returned although the journal already has its
  // final name, so a caller must not read it as proof that nothing was published.
  VELMAR_TRY_VOID(sync_layout_folder(folder));
  if (folder.has_parent_path())
    sync_layout_folder_after_commit(folder.parent_path(), "Publish layout lifecycle transaction journal");
  return Ok{};
}

}  // namespace velmar::project_layout
