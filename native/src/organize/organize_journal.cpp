/*
 * Builds, writes and reads back the record an interrupted organize migration is settled from.
 * write_recovery_journal puts the same bytes into the recovery folder and the transaction folder
 * without flushing them. flush_recovery_journal makes them durable later, and the driver waits for
 * it before it publishes the mutation sentinel. parse_organize_journal takes the bytes back and
 * answers the first fault as text. The key table, to_json and the parser describe one format, so a
 * field added to one has to be added to the others.
 */
#include "organize/organize_journal.hpp"

#include "catalogue/json_value_text.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "fs/write_kit.hpp"
#include "organize/private_folder.hpp"
#include "project_layout/journal_records.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/no_link_path.hpp"
#include "support/strict_json.hpp"
#include "project_layout/transaction_files.hpp"

namespace velmar::organize {

namespace fs = std::filesystem;
using namespace project_layout;

namespace {

// The order matters: a journal given as an array is matched to these names by position, and the
// parser knows the optional fields by their index, 11 to 14. Moving or adding a name means
// adjusting that range and the count in the parser's length message.
constexpr std::array<const char*, 20> kKeys{
    "schemaVersion",          "status",
    "mutationId",             "rootPath",
    "transactionPath",        "recoveryPath",
    "recoveryLibraryPath",    "expectedRootEntryToken",
    "expectedAppStateRevision", "newAppStateRevision",
    "sourceManifestRevision", "sourceRootProvenance",
    "recoveryRootProvenance", "sourceProvenanceManifestRevision",
    "recoveryProvenanceManifestRevision", "backupMethod",
    "projects",               "groups",
    "documentWrites",         "remaps"};

// "one of `schemaVersion`, `status`, …, `remaps`", as the reader names the
// fields it knows.
std::string expected_keys() {
  std::string out = "one of ";
  for (std::size_t i = 0; i < kKeys.size(); ++i) out += (i ? ", `" : "`") + std::string(kKeys[i]) + "`";
  return out;
}

// A number the field cannot hold, or not a whole number at all.
std::string out_of_range(const Json& v, const char* expected) {
  // For a `u8`, 300 is an integer and so an invalid value, while 1.5 or a string is answered as a
  // wrong type.
  if (v.is_number_integer()) return "invalid value: " + catalogue::json_value_text(v) + ", expected " + expected;
  return catalogue::invalid_type_text(v, expected);
}

// An array of numbers can hold any byte, where a JSON string that is not UTF-8 would make dump
// throw. Reading through unsigned char keeps 0xFF as 255 instead of -1 where char is signed.
Json byte_array(const std::string& bytes) {
  Json out = Json::array();
  for (unsigned char c : bytes) out.push_back(c);
  return out;
}

// The reverse of byte_array: [104, 105] becomes "hi". Null means no value, while an empty array is
// a value of no bytes, and the two stay distinct.
Result<std::optional<std::string>, std::string> optional_bytes(const Json& v) {
  if (v.is_null()) return std::optional<std::string>();
  if (!v.is_array()) return fail(catalogue::invalid_type_text(v, "a sequence"));
  std::string out;
  for (const auto& b : v) {
    // The bound keeps the cast below from losing anything: 256 is refused, not wrapped to 0.
    auto n = json_unsigned(b, 255);
    if (!n) return fail(out_of_range(b, "u8"));
    out.push_back(static_cast<char>(*n));
  }
  return std::optional(std::move(out));
}

Result<std::string, std::string> text(const Json& v) {
  if (!v.is_string()) return fail(catalogue::invalid_type_text(v, "a string"));
  return v.get<std::string>();
}

// Null also stands for a field that was left out, since the parser fills absent optional fields
// with null before it reads them.
Result<std::optional<std::string>, std::string> optional_text(const Json& v) {
  if (v.is_null()) return std::optional<std::string>();
  VELMAR_TRY(std::string s, text(v));
  return std::optional(std::move(s));
}

// Both keys are looked for before either is read, so at() cannot throw, and a missing `toPath` is
// reported ahead of a mistyped `fromPath`. Further keys in an item are passed over, unlike at the
// journal's top level.
Result<std::vector<LayoutPathRemap>, std::string> parse_remaps(const Json& v) {
  if (!v.is_array()) return fail(catalogue::invalid_type_text(v, "a sequence"));
  std::vector<LayoutPathRemap> out;
  for (const auto& item : v) {
    if (!item.is_object()) return fail(catalogue::invalid_type_text(item, "struct LayoutPathRemap"));
    for (const char* key : {"fromPath", "toPath"})
      if (!item.contains(key)) return fail("missing field `" + std::string(key) + "`");
    VELMAR_TRY(std::string from, text(item.at("fromPath")));
    VELMAR_TRY(std::string to, text(item.at("toPath")));
    out.push_back({std::move(from), std::move(to)});
  }
  return out;
}

// Contents first, then the folder: a new file's name survives a crash only once the folder holding
// it is flushed too.
Result<Ok, NativeError> flush_journal_file(const fs::path& folder, const char* name) {
  VELMAR_TRY_VOID(flush_new_file(folder / name));
  return sync_layout_folder(folder);
}

}  // namespace

Json to_json(const LayoutPathRemap& r) { return {{"fromPath", r.from_path}, {"toPath", r.to_path}}; }

// A Group that stays where it is gives no remap. The request's own strings are compared, and the
// driver's receipt uses this function as well, so journal and receipt list the same moves in the
// same order.
std::vector<LayoutPathRemap> remaps_of(const std::vector<OrganizeGroupDirectoryInput>& groups) {
  std::vector<LayoutPathRemap> out;
  for (const auto& g : groups)
    if (g.source_path != g.destination_path) out.push_back({g.source_path, g.destination_path});
  return out;
}

Json to_json(const OrganizeRecoveryJournal& j) {
  Json out;
  out["schemaVersion"] = j.schema_version;
  out["status"] = j.status;
  out["mutationId"] = j.mutation_id;
  out["rootPath"] = j.root_path;
  out["transactionPath"] = j.transaction_path;
  out["recoveryPath"] = j.recovery_path;
  out["recoveryLibraryPath"] = j.recovery_library_path;
  out["expectedRootEntryToken"] = j.expected_root_entry_token;
  out["expectedAppStateRevision"] = j.expected_app_state_revision;
  out["newAppStateRevision"] = j.new_app_state_revision;
  out["sourceManifestRevision"] = j.source_manifest_revision;
  // Provenance fields without a value are left out, not written as null; the parser accepts both
  // forms.
  if (j.source_root_provenance) out["sourceRootProvenance"] = byte_array(*j.source_root_provenance);
  if (j.recovery_root_provenance) out["recoveryRootProvenance"] = byte_array(*j.recovery_root_provenance);
  if (j.source_provenance_manifest_revision)
    out["sourceProvenanceManifestRevision"] = *j.source_provenance_manifest_revision;
  if (j.recovery_provenance_manifest_revision)
    out["recoveryProvenanceManifestRevision"] = *j.recovery_provenance_manifest_revision;
  out["backupMethod"] = j.backup_method;
  out["projects"] = Json::array();
  for (const auto& p : j.projects) out["projects"].push_back(to_json(p));
  out["groups"] = Json::array();
  for (const auto& g : j.groups) out["groups"].push_back(to_json(g));
  out["documentWrites"] = to_json(j.document_writes);
  out["remaps"] = Json::array();
  for (const auto& r : j.remaps) out["remaps"].push_back(to_json(r));
  return out;
}

// The value is first brought to an object holding all twenty keys, and only then are fields read,
// so the at() calls cannot throw. Apart from the backup method, the texts are returned as read:
// version, status and paths are not compared with anything here.
Result<OrganizeRecoveryJournal, std::string> parse_organize_journal(std::string_view bytes) {
  VELMAR_TRY(Json value, parse_strict_json(bytes));
  // The positional form: element 0 becomes `schemaVersion` and element 19 `remaps`. Its length
  // must be exact, so an optional field has to be there as null.
  if (value.is_array()) {
    if (value.size() != kKeys.size())
      return fail("invalid length " + std::to_string(value.size()) +
                  ", expected struct OrganizeRecoveryJournal with 20 elements");
    Json object;
    for (std::size_t i = 0; i < kKeys.size(); ++i) object[kKeys[i]] = value[i];
    value = std::move(object);
  }
  if (!value.is_object()) return fail(catalogue::invalid_type_text(value, "struct OrganizeRecoveryJournal"));
  // This runs before the search for missing fields, so a misspelt key is reported as unknown, not
  // as the absence of the right one.
  for (const auto& [key, _] : value.items())
    if (std::find_if(kKeys.begin(), kKeys.end(), [&](const char* k) { return key == k; }) == kKeys.end())
      return fail("unknown field `" + key + "`, expected " + expected_keys());
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    // Indexes 11 to 14 are the two root provenances and the two provenance manifest revisions. An
    // absent one becomes null, which leaves the readers below a single form to handle.
    const bool optional = i >= 11 && i <= 14;
    if (!optional && !value.contains(kKeys[i])) return fail("missing field `" + std::string(kKeys[i]) + "`");
    if (optional && !value.contains(kKeys[i])) value[kKeys[i]] = nullptr;
  }
  OrganizeRecoveryJournal j;
  auto version = json_unsigned(value.at("schemaVersion"), 0xffffffffu);
  if (!version) return fail(out_of_range(value.at("schemaVersion"), "u32"));
  j.schema_version = static_cast<std::uint32_t>(*version);
  VELMAR_TRY(j.status, text(value.at("status")));
  VELMAR_TRY(j.mutation_id, text(value.at("mutationId")));
  VELMAR_TRY(j.root_path, text(value.at("rootPath")));
  VELMAR_TRY(j.transaction_path, text(value.at("transactionPath")));
  VELMAR_TRY(j.recovery_path, text(value.at("recoveryPath")));
  VELMAR_TRY(j.recovery_library_path, text(value.at("recoveryLibraryPath")));
  VELMAR_TRY(j.expected_root_entry_token, text(value.at("expectedRootEntryToken")));
  VELMAR_TRY(j.expected_app_state_revision, text(value.at("expectedAppStateRevision")));
  VELMAR_TRY(j.new_app_state_revision, text(value.at("newAppStateRevision")));
  VELMAR_TRY(j.source_manifest_revision, text(value.at("sourceManifestRevision")));
  VELMAR_TRY(j.source_root_provenance, optional_bytes(value.at("sourceRootProvenance")));
  VELMAR_TRY(j.recovery_root_provenance, optional_bytes(value.at("recoveryRootProvenance")));
  VELMAR_TRY(j.source_provenance_manifest_revision,
             optional_text(value.at("sourceProvenanceManifestRevision")));
  VELMAR_TRY(j.recovery_provenance_manifest_revision,
             optional_text(value.at("recoveryProvenanceManifestRevision")));
  VELMAR_TRY(j.backup_method, text(value.at("backupMethod")));
  // A backup method under a new name has to be added here too, or the journals that record it
  // could not be read back.
  if (j.backup_method != "apfs_clone" && j.backup_method != "full_copy")
    return fail("unknown variant `" + j.backup_method + "`, expected `apfs_clone` or `full_copy`");
  VELMAR_TRY(j.projects, parse_project_inputs(value.at("projects")));
  VELMAR_TRY(j.groups, parse_group_inputs(value.at("groups")));
  VELMAR_TRY(j.document_writes, journal_document_writes_from_json(value.at("documentWrites")));
  VELMAR_TRY(j.remaps, parse_remaps(value.at("remaps")));
  return j;
}

// The same displayed path gives the same prefix each time, which ties a transaction folder to its
// library among others in the same parent. A renamed root gives a different prefix.
std::string organize_transaction_prefix(const fs::path& root) {
  return ".velmar-organize-transaction-" + revision_for_bytes(display_path(root)).substr(0, 16) + "-";
}

// The folder is made beside the library, not in it, so a root without a parent, such as `/`, is
// refused. The returned guard owns the folder and removes it unless disarmed, which the driver
// does once both journals are written.
Result<PrivateTransactionDirectory, NativeError> allocate_organize_transaction_directory(const fs::path& root) {
  if (!has_parent(root)) return fail(migration_invalid("the Velmar root has no parent for transaction recovery"));
  constexpr const char* kCreate = "Create organize transaction directory";
  const fs::path parent = root.parent_path();
  VELMAR_TRY(UniqueFd dir, open_layout_folder(parent, kCreate));
  VELMAR_TRY(std::string name, create_private_folder(dir.get(), parent, organize_transaction_prefix(root), kCreate,
                                                     "a unique organize transaction directory could not be allocated",
                                                     unique_name_suffix));
  return PrivateTransactionDirectory(parent / name);
}

// For `/data/Library` and the recovery folder `/data/copy` this is `/data/copy/Library`. A path
// that ends in a slash has an empty filename and takes the fixed name.
fs::path recovery_library_path(const fs::path& recovery, const fs::path& root) {
  const fs::path name = root.filename();
  return recovery / (name.empty() ? fs::path("Velmar") : name);
}

// The journal returned is the one just serialized, and the driver derives the sentinel's name and
// value from it. App state and documents are recorded by revision, not by their text.
Result<OrganizeRecoveryJournal, NativeError> write_recovery_journal(const JournalInputs& in) {
  const OrganizeRequest& r = in.request;
  OrganizeRecoveryJournal j;
  j.mutation_id = in.mutation_id;
  j.root_path = display_path(r.root);
  j.transaction_path = display_path(in.transaction);
  j.recovery_path = display_path(in.recovery);
  j.recovery_library_path = display_path(recovery_library_path(in.recovery, r.root));
  j.expected_root_entry_token = r.expected_root_entry_token;
  j.expected_app_state_revision = r.expected_app_state_revision;
  // Together with the expected revision this records the app state on both sides of the commit
  // point.
  j.new_app_state_revision = revision_for_bytes(r.app_state_text);
  j.source_manifest_revision = in.source_manifest_revision;
  j.source_provenance_manifest_revision = in.source_provenance_manifest_revision;
  j.recovery_provenance_manifest_revision = in.recovery_provenance_manifest_revision;
  j.backup_method = in.backup_method;
  j.projects = r.projects;
  j.groups = r.groups;
  for (const auto& w : r.document_writes)
    j.document_writes.push_back({w.path, w.expected_revision, revision_for_bytes(w.text)});
  j.remaps = remaps_of(r.groups);
  std::string bytes;
  // dump throws on a string that is not valid UTF-8. Caught here, it becomes an ordinary error
  // before either file has been created.
  try {
    bytes = to_json(j).dump(2) + "\n";
  } catch (const std::exception& e) {
    return fail(migration_invalid(std::string("serialize recovery journal: ") + e.what()));
  }
  // Checked before the first write, so an oversized journal leaves no file behind. The message
  // spells the limit out and has to change with the constant.
  if (bytes.size() > kOrganizeJournalLimit)
    return fail(NativeError::limit_reached("organize transaction journals are limited to 67108864 bytes"));
  // If the second write fails, the first file already exists. The driver has not yet set
  // `recovery.keep` or disarmed the transaction's guard at that point, and the library is still
  // unchanged.
  VELMAR_TRY_VOID(
      write_new_file_unflushed(in.recovery / kRecoveryJournalName, bytes, "Create Project-layout recovery journal"));
  VELMAR_TRY_VOID(
      write_new_file_unflushed(in.transaction / kTransactionJournalName, bytes, "Create organize transaction journal"));
  return j;
}

// Stops at the first failure. The driver then clears `recovery.keep` and rejects the migration
// before a sentinel is published.
Result<Ok, NativeError> flush_recovery_journal(const fs::path& recovery, const fs::path& transaction) {
  VELMAR_TRY_VOID(flush_journal_file(recovery, kRecoveryJournalName));
  VELMAR_TRY_VOID(flush_journal_file(transaction, kTransactionJournalName));
  // The folders' entries, both in the folder beside the library (recovery
  // takes no other), flushed once for the two. Recovery finds the transaction
  // under a sentinel only through its folder's entry, so a failed flush
  // refuses: nothing relies on the journal yet.
  return sync_layout_folder(transaction.parent_path());
}

}  // namespace velmar::organize
