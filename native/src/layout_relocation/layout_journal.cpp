/*
 * Converts layout transaction journals to JSON and back, and looks after the private folder beside
 * the root that holds one. A transaction first allocates its folder, then writes the journal there
 * under a preparing name and renames it to its published name. Writer and parser share one table
 * of kind words, and their key names must agree as well. A folder whose journal was never
 * published can be removed again, provided that it holds nothing else of value.
 */
#include "layout_relocation/layout_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "fs/write_kit.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/no_link_path.hpp"
#include "support/strict_json.hpp"
#include "project_layout/transaction_files.hpp"

namespace velmar::layout_relocation {

namespace fs = std::filesystem;
using namespace project_layout;
using Kind = LayoutTransactionKind;

namespace {

// Read in both directions, by transaction_kind_json and by parse_layout_journal. The words are
// stored on disk, so changing one makes journals already written with it unreadable. A kind left
// out of the table would be written as an empty word, which the parser refuses.
constexpr std::array<std::pair<Kind, const char*>, 5> kKinds{{{Kind::Project, "project"},
                                                               {Kind::Group, "group"},
                                                               {Kind::File, "file"},
                                                               {Kind::Adoption, "adoption"},
                                                               {Kind::GroupAdoption, "group_adoption"}}};

// An absent value leaves its key out altogether, unlike id, which to_json writes as null.
void put_optional(Json& out, const char* key, const std::optional<std::string>& value) {
  if (value) out[key] = *value;
}

}  // namespace

const char* transaction_kind_json(Kind kind) {
  for (const auto& [k, word] : kKinds)
    if (k == kind) return word;
  return "";
}

const char* archive_direction_json(ArchiveDirection direction) {
  return direction == ArchiveDirection::Archive ? "archive" : "unarchive";
}

// The match is exact, so "Archive" gives nullopt, which the parser turns into an error instead of
// falling back to a direction.
std::optional<ArchiveDirection> archive_direction_from_word(std::string_view word) {
  if (word == "archive") return ArchiveDirection::Archive;
  if (word == "unarchive") return ArchiveDirection::Unarchive;
  return std::nullopt;
}

// Each key written here must also stand in the key list of parse_layout_journal, or recovery could
// not read back the journal this code wrote.
Json to_json(const LayoutTransactionJournal& j) {
  Json out = {{"schemaVersion", j.schema_version},
              {"status", j.status},
              {"rootPath", j.root_path},
              {"kind", transaction_kind_json(j.kind)},
              {"id", j.id ? Json(*j.id) : Json(nullptr)},
              {"sourcePath", j.source_path},
              {"destinationPath", j.destination_path}};
  put_optional(out, "destinationParentPath", j.destination_parent_path);
  put_optional(out, "expectedDestinationParentEntryToken", j.expected_destination_parent_entry_token);
  put_optional(out, "expectedDestinationGroupId", j.expected_destination_group_id);
  put_optional(out, "expectedDestinationProjectId", j.expected_destination_project_id);
  out["expectedEntryToken"] = j.expected_entry_token;
  out["expectedAppStateRevision"] = j.expected_app_state_revision;
  out["newAppStateRevision"] = j.new_app_state_revision;
  out["documentWrites"] = project_layout::to_json(j.document_writes);
  Json metadata = Json::array();
  for (const auto& m : j.directory_metadata) metadata.push_back(project_layout::to_json(m));
  out["directoryMetadata"] = std::move(metadata);
  if (j.resource_folder_identity) out["resourceFolderIdentity"] = project_layout::to_json(*j.resource_folder_identity);
  if (j.archive_direction) out["archiveDirection"] = archive_direction_json(*j.archive_direction);
  return out;
}

// Judges form only: status, version number, paths and tokens are taken over as they stand, without
// being compared with one another or with the disk. The first problem ends the parse with a plain
// message, and no partly filled journal is returned.
Result<LayoutTransactionJournal, std::string> parse_layout_journal(std::string_view bytes) {
  using record::Key;
  VELMAR_TRY(Json doc, parse_strict_json(bytes));
  VELMAR_TRY_VOID(record::exact_keys(
      doc,
      {Key{"schemaVersion", true}, Key{"status", true}, Key{"rootPath", true}, Key{"kind", true}, Key{"id", false},
       Key{"sourcePath", true}, Key{"destinationPath", true}, Key{"destinationParentPath", false},
       Key{"expectedDestinationParentEntryToken", false}, Key{"expectedDestinationGroupId", false},
       Key{"expectedDestinationProjectId", false}, Key{"expectedEntryToken", true},
       Key{"expectedAppStateRevision", true}, Key{"newAppStateRevision", true}, Key{"documentWrites", true},
       Key{"directoryMetadata", true}, Key{"resourceFolderIdentity", false}, Key{"archiveDirection", false}},
      "the layout transaction journal"));
  LayoutTransactionJournal j;
  // The upper bound makes the narrowing cast below exact: 4294967296 is refused here and does not
  // wrap round to 0.
  VELMAR_TRY(auto version, record::unsigned_field(doc, "schemaVersion", UINT32_MAX));
  j.schema_version = static_cast<std::uint32_t>(version);
  VELMAR_TRY(j.status, record::string_field(doc, "status"));
  VELMAR_TRY(j.root_path, record::string_field(doc, "rootPath"));
  VELMAR_TRY(std::string kind, record::string_field(doc, "kind"));
  // Needed because j.kind holds no sign of whether a word matched; without the flag an unknown
  // kind would pass as whatever value the field had.
  bool known = false;
  for (const auto& [k, word] : kKinds)
    if (kind == word) j.kind = k, known = true;
  if (!known)
    return fail("unknown variant `" + kind + "`, expected one of `project`, `group`, `file`, `adoption`, `group_adoption`");
  VELMAR_TRY(j.id, record::optional_string_field(doc, "id"));
  VELMAR_TRY(j.source_path, record::string_field(doc, "sourcePath"));
  VELMAR_TRY(j.destination_path, record::string_field(doc, "destinationPath"));
  VELMAR_TRY(j.destination_parent_path, record::optional_string_field(doc, "destinationParentPath"));
  VELMAR_TRY(j.expected_destination_parent_entry_token,
             record::optional_string_field(doc, "expectedDestinationParentEntryToken"));
  VELMAR_TRY(j.expected_destination_group_id, record::optional_string_field(doc, "expectedDestinationGroupId"));
  VELMAR_TRY(j.expected_destination_project_id, record::optional_string_field(doc, "expectedDestinationProjectId"));
  VELMAR_TRY(j.expected_entry_token, record::string_field(doc, "expectedEntryToken"));
  VELMAR_TRY(j.expected_app_state_revision, record::string_field(doc, "expectedAppStateRevision"));
  VELMAR_TRY(j.new_app_state_revision, record::string_field(doc, "newAppStateRevision"));
  // The key check above has already required this key, so the lookup finds it; the same goes for
  // directoryMetadata.
  VELMAR_TRY(j.document_writes, journal_document_writes_from_json(doc.at("documentWrites")));
  const Json& metadata = doc.at("directoryMetadata");
  if (!metadata.is_array()) return fail(std::string("`directoryMetadata` is not an array"));
  for (const auto& m : metadata) {
    VELMAR_TRY(auto entry, directory_metadata_from_json(m));
    j.directory_metadata.push_back(std::move(entry));
  }
  // A missing key and an explicit null mean the same: the journal has no resource folder identity.
  if (auto it = doc.find("resourceFolderIdentity"); it != doc.end() && !it->is_null()) {
    VELMAR_TRY(auto identity, identity_from_json(*it));
    j.resource_folder_identity = identity;
  }
  VELMAR_TRY(auto direction, record::optional_string_field(doc, "archiveDirection"));
  if (direction) {
    // An absent direction is fine, but a present word that is not known must fail, or an archive
    // move would be recovered as a plain one.
    j.archive_direction = archive_direction_from_word(*direction);
    if (!j.archive_direction) return fail("unknown variant `" + *direction + "`, expected `archive` or `unarchive`");
  }
  return j;
}

// Narrows the journal to what the document steps take. Of the resource folder identity they learn
// only whether there is one.
DocumentWriteJournalView document_view(const LayoutTransactionJournal& j) {
  return {transaction_kind_json(j.kind), j.source_path, j.destination_path, j.resource_folder_identity.has_value(),
          j.document_writes};
}

// Built from the first 16 characters of the revision of the root's displayed path. The same root
// therefore gives the same prefix on each run, while roots sharing a parent folder get different
// ones unless those characters agree.
std::string layout_transaction_prefix(const fs::path& root) {
  return ".velmar-layout-transaction-" + revision_for_bytes(display_path(root)).substr(0, 16) + "-";
}

// The folder is made in the root's parent, not inside the root, so a root without a parent is
// refused before anything is created.
Result<PrivateTransactionDirectory, NativeError> allocate_group_transaction_directory(const fs::path& root) {
  if (!has_parent(root)) return fail(migration_invalid("the Velmar root has no parent for transaction recovery"));
  VELMAR_TRY_VOID(ensure_transaction_parent_usable(root));
  const fs::path parent = parent_of(root);
  constexpr const char* kCreate = "Create layout transaction directory";
  VELMAR_TRY(UniqueFd dir, open_layout_folder(parent, kCreate));
  // Mode 0700 keeps the folder to its owner. The name is the root's prefix plus a part chosen to
  // be unique.
  auto name = create_unique_directory(dir.get(), parent, layout_transaction_prefix(root), kCreate, 0700);
  // Running out of fresh names is the one refusal that is not an io_error;
  // it is worded as a layout refusal like every other of this command.
  if (!name && name.error().code == NativeError::Code::InvalidArgument)
    return fail(migration_invalid("a unique layout transaction directory could not be allocated"));
  if (!name) return fail(std::move(name).error());
  return PrivateTransactionDirectory(parent / *name);
}

// A journal of exactly kLayoutJournalLimit bytes is still accepted. An error does not prove that
// nothing was published: if syncing the folder fails, the journal already stands under its final
// name.
Result<Ok, NativeError> write_layout_transaction_journal(const fs::path& folder, const LayoutTransactionJournal& journal) {
  std::string text;
  // dump throws when a string is not valid UTF-8; the catch turns that into an ordinary error,
  // before any file exists.
  try {
    text = to_json(journal).dump(2) + "\n";
  } catch (const std::exception& e) {
    return fail(migration_invalid(std::string("serialize layout transaction journal: ") + e.what()));
  }
  // The limit holds before any file exists.
  if (text.size() > kLayoutJournalLimit)
    return fail(NativeError::limit_reached("layout transaction journals are limited to " +
                                           std::to_string(kLayoutJournalLimit) + " bytes"));
  const fs::path preparing = folder / kLayoutJournalPreparingName;
  // The whole text is written under the preparing name first, so the published name never shows a
  // half-written journal.
  VELMAR_TRY_VOID(write_new_file(preparing, text, "Prepare layout transaction journal"));
  // The rename is the moment the transaction exists for recovery; a folder
  // holding only `.preparing` counts as never started.
  VELMAR_TRY_VOID(layout_rename_noreplace(preparing, folder / kLayoutJournalName));
  VELMAR_TRY_VOID(sync_layout_folder(folder));
  // Nothing is returned from this sync, because the journal is already published and the
  // transaction has to go on from there.
  sync_layout_folder_after_commit(parent_of(folder), "Publish layout transaction journal");
  return Ok{};
}

// Keeps the revision of each new text, not the text itself. Recovery can thus tell an old document
// from a rewritten one by its revision, but cannot write the new text from the journal.
std::vector<JournalDocumentWrite> journal_writes_of(const std::vector<OrganizeDocumentWriteInput>& writes) {
  std::vector<JournalDocumentWrite> out;
  for (const auto& w : writes) out.push_back({w.path, w.expected_revision, revision_for_bytes(w.text)});
  return out;
}

// Fills in the fields that a plain relocation needs. The destination parent and owner, the
// resource folder identity and the archive direction stay unset, so their keys are left out of the
// JSON; schema version and status keep the values a new journal starts with.
Result<Ok, NativeError> write_relocate_layout_journal(
    const fs::path& folder, const fs::path& root, Kind kind, std::string_view id, const fs::path& source,
    const fs::path& destination, std::string_view expected_entry_token,
    const std::vector<OrganizeDocumentWriteInput>& writes, std::string_view expected_app_state_revision,
    std::string_view app_state_text, const std::vector<DirectoryRollbackMetadata>& parents) {
  LayoutTransactionJournal j;
  j.root_path = display_path(root);
  j.kind = kind;
  j.id = std::string(id);
  j.source_path = display_path(source);
  j.destination_path = display_path(destination);
  j.expected_entry_token = expected_entry_token;
  j.expected_app_state_revision = expected_app_state_revision;
  // Worked out from the text before it is stored, so that recovery can compare it with the app
  // state on disk and tell whether the commit took place.
  j.new_app_state_revision = revision_for_bytes(app_state_text);
  j.document_writes = journal_writes_of(writes);
  VELMAR_TRY(j.directory_metadata, journal_directory_metadata(parents));
  return write_layout_transaction_journal(folder, j);
}

// True means the folder is gone; false means it holds something that must stay, and nothing was
// removed. A published journal is such an entry, so a transaction that has started is not cleaned
// up here. An empty folder passes both loops and is removed.
Result<bool, NativeError> cleanup_unstarted_transaction(const fs::path& folder) {
  VELMAR_TRY(UniqueFd dir, open_layout_folder(folder, "Inspect unstarted transaction"));
  VELMAR_TRY(auto names, list_layout_folder(folder, "Read unstarted transaction"));
  // Everything is judged before anything is removed: a folder holding
  // anything else is the user's, and keeps a file of theirs that only bears
  // an unpublished journal's name.
  for (const auto& name : names) {
    const fs::path entry = folder / name;
    struct stat st{};
    // Links are not followed, so a symbolic link bearing the preparing name is not a regular file
    // and makes the answer false.
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(NativeError::io_errno("Inspect unstarted transaction entry", entry, errno));
    if (name == kDocumentOriginalsName) {
      if (!S_ISDIR(st.st_mode)) return false;
      VELMAR_TRY(auto inside, list_layout_folder(entry, "Read empty document recovery"));
      // Anything inside may be a saved original, so the whole transaction folder is then left as
      // it is.
      if (!inside.empty()) return false;
    } else if (name != kLayoutJournalPreparingName || !S_ISREG(st.st_mode)) {
      return false;
    }
  }
  // If a removal fails part way, what remains is still of the accepted kinds, so a later call can
  // judge the folder afresh and finish.
  for (const auto& name : names) {
    const fs::path entry = folder / name;
    if (name == kDocumentOriginalsName)
      VELMAR_TRY_VOID(layout_unlink(entry, AT_REMOVEDIR, "Remove empty document recovery"));
    else
      VELMAR_TRY_VOID(layout_unlink(entry, 0, "Remove incomplete transaction journal"));
  }
  // AT_REMOVEDIR removes only an empty folder: an entry added since the listing makes this step
  // fail and is not lost.
  VELMAR_TRY_VOID(layout_unlink(folder, AT_REMOVEDIR, "Remove empty transaction"));
  return true;
}

}  // namespace velmar::layout_relocation
