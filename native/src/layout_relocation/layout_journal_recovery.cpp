/*
 * Settles what interrupted layout transactions left behind, one folder at a time. For each folder
 * it checks the directory itself, reads and parses the journal with a size bound, validates the
 * whole record, and only then lets a finishing or rollback routine act on it. Except for Group
 * adoptions, which have a routine of their own, the revision of appstate.json is the commit point
 * that decides between the two. The transaction folder is cleaned up last, so a failure before
 * that leaves the journal in place for a later pass.
 */
#include "layout_relocation/layout_journal_recovery.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "layout_relocation/file_destination.hpp"
#include "layout_relocation/folder_adoption.hpp"
#include "layout_relocation/journal_resolution.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_folder_names.hpp"
#include "project_layout/layout_gate.hpp"
#include "project_layout/layout_root.hpp"
#include "project_layout/no_link_path.hpp"
#include "project_layout/private_transaction.hpp"
#include "support/utf8.hpp"

namespace velmar::layout_relocation {

namespace fs = std::filesystem;
using namespace project_layout;
using Kind = LayoutTransactionKind;

namespace {

// Uppercase digits are refused too: revisions and tokens are compared as plain strings here, and
// AB would not equal ab.
bool is_hex64(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Strict containment: the root does not count as beneath itself, so a journal cannot name it as a
// thing to move or rewrite.
bool beneath(const fs::path& path, const fs::path& root) {
  return !same_path(path, root) && path_starts_with(path.native(), root.native());
}

// Project and Group moves stay among the root's children and one level of
// Projects, under names of their kind.
Result<Ok, NativeError> validate_directory_move(const fs::path& root, const fs::path& tx,
                                                const LayoutTransactionJournal& j, const fs::path& source,
                                                const fs::path& destination) {
  // True when one of the four fields that describe a file's destination is set; neither directory
  // kind may carry them.
  const bool file_fields = j.destination_parent_path || j.expected_destination_parent_entry_token ||
                           j.expected_destination_group_id || j.expected_destination_project_id;
  if (j.kind == Kind::Project) {
    if (!j.id) return fail(transaction_recovery_error(tx, "a Project journal has no identity"));
    VELMAR_TRY_VOID(validate_id(*j.id));
    if (file_fields || !beneath(source, root) || !beneath(destination, root) || !same_path(parent_of(source), root) ||
        !same_path(parent_of(destination), root))
      return fail(transaction_recovery_error(tx, "a Project transaction is not confined to direct children of the root"));
    // Both ends are checked, and UTF-8 comes first so that the folder-name rules are only given
    // well-formed text.
    for (const auto* p : {&source, &destination}) {
      if (!is_valid_utf8(p->filename().native()))
        return fail(transaction_recovery_error(tx, "a Project transaction path is not valid UTF-8"));
      VELMAR_TRY_VOID(validate_folder_name(p->filename().native(), LayoutMarkerKind::Project));
    }
    return Ok{};
  }
  // From here on the kind is Group, since validate_kind_rules sends only Project and Group
  // journals to this function.
  if (!j.id) return fail(transaction_recovery_error(tx, "a Group journal has no identity"));
  VELMAR_TRY_VOID(validate_id(*j.id));
  if (file_fields) return fail(transaction_recovery_error(tx, "a Group transaction contains file-parent metadata"));
  for (const auto* p : {&source, &destination}) {
    if (!beneath(*p, root)) return fail(transaction_recovery_error(tx, "a Group transaction escaped the Velmar root"));
    // For root /r, /r/G passes because its parent is /r, and /r/P/G because P's parent is /r.
    // /r/P/Q/G fails: two steps up is /r/P.
    const fs::path parent = parent_of(*p);
    if (!same_path(parent, root) && !same_path(parent_of(parent), root))
      return fail(transaction_recovery_error(tx, "a Group transaction is not at the root or in one direct Project"));
    if (!is_valid_utf8(p->filename().native()))
      return fail(transaction_recovery_error(tx, "a Group transaction path is not valid UTF-8"));
    VELMAR_TRY_VOID(validate_folder_name(p->filename().native(), LayoutMarkerKind::Group));
    // Only a nested Group has a Project around it to check; otherwise the parent is the root,
    // which need not follow Project naming.
    if (!same_path(parent, root)) {
      if (!is_valid_utf8(parent.filename().native()))
        return fail(transaction_recovery_error(tx, "a containing Project path is not valid UTF-8"));
      VELMAR_TRY_VOID(validate_folder_name(parent.filename().native(), LayoutMarkerKind::Project));
    }
  }
  return Ok{};
}

// Requires both destination-parent fields, which validate_layout_journal dereferences
// unconditionally for File journals in its last check.
Result<Ok, NativeError> validate_file_move(const fs::path& root, const fs::path& tx, const LayoutTransactionJournal& j,
                                           const fs::path& source, const fs::path& destination) {
  if (!j.destination_parent_path) return fail(transaction_recovery_error(tx, "a file transaction has no bound destination parent"));
  VELMAR_TRY(fs::path parent, exact_input_path(*j.destination_parent_path));
  if (!j.expected_destination_parent_entry_token)
    return fail(transaction_recovery_error(tx, "a file transaction has no destination-parent token"));
  // A file has no identity of its own, so an id is refused; the owner's identity travels in the
  // destination Group and Project fields instead.
  if (j.id || same_path(source, destination) || !beneath(source, root) || !beneath(destination, root) ||
      !is_relocatable_document_path(source) || !is_relocatable_document_path(destination) ||
      !same_path(parent_of(destination), parent) || !is_hex64(*j.expected_destination_parent_entry_token))
    return fail(transaction_recovery_error(tx, "a file transaction is not one exact Markdown move beneath the root"));
  auto owner = FileDestinationOwner::from_journal(j);
  if (!owner) return fail(transaction_recovery_error(tx, "a file destination names both a Group and a Project identity"));
  using OwnerKind = FileDestinationOwner::Kind;
  // The owner decides where the destination parent may lie. A Group may sit at either depth, so
  // only the root is ruled out for it, while a Project must be a direct child: /r/P passes and
  // /r/P/sub does not.
  switch (owner->kind) {
    case OwnerKind::Root:
      if (!same_path(parent, root))
        return fail(transaction_recovery_error(tx, "a nested file destination has no Group or Project identity"));
      break;
    case OwnerKind::Group:
      if (!validate_id(owner->id).ok() || same_path(parent, root))
        return fail(transaction_recovery_error(tx, "a root-level file destination names a Group identity"));
      break;
    case OwnerKind::Project:
      if (!validate_id(owner->id).ok() || same_path(parent, root) || !same_path(parent_of(parent), root))
        return fail(transaction_recovery_error(tx, "a Project file destination is not a direct child of the root"));
      break;
    case OwnerKind::Archive:
      if (!is_archive_folder(root, parent))
        return fail(transaction_recovery_error(tx, "an archive destination is not an Archived folder beneath the root"));
      break;
    // This case is judged by the source, because leaving an Archived folder is what defines it;
    // the destination was already tied to its parent above.
    case OwnerKind::Unarchive:
      if (!verify_file_source_binding(root, source, *owner).ok())
        return fail(transaction_recovery_error(tx, "an unarchive source is not inside an Archived folder"));
      break;
  }
  return Ok{};
}

Result<Ok, NativeError> validate_kind_rules(const fs::path& root, const fs::path& tx, const LayoutTransactionJournal& j,
                                            const fs::path& source, const fs::path& destination) {
  switch (j.kind) {
    case Kind::Project:
    case Kind::Group: return validate_directory_move(root, tx, j, source, destination);
    case Kind::File: return validate_file_move(root, tx, j, source, destination);
    // Adopting the root moves nothing, so both paths must be the root itself and no identity or
    // file field may be set.
    case Kind::Adoption:
      if (j.id || j.destination_parent_path || j.expected_destination_parent_entry_token ||
          j.expected_destination_group_id || j.expected_destination_project_id || !same_path(source, root) ||
          !same_path(destination, root))
        return fail(transaction_recovery_error(tx, "an adoption journal contains a directory relocation"));
      return Ok{};
    case Kind::GroupAdoption: return validate_group_adoption_journal_paths(root, tx, j, source, destination);
  }
  return Ok{};
}

// At most the journal limit plus one byte is read, so an oversized journal
// is refused without holding it all.
Result<std::string, NativeError> read_journal_bytes(const fs::path& journal, UniqueFd file) {
  const std::string limit = "layout transaction journals are limited to " + std::to_string(kLayoutJournalLimit) + " bytes";
  // The size check refuses a large file before any read; the loop checks again because the file
  // can grow after fstat.
  struct stat st{};
  if (::fstat(file.get(), &st) != 0)
    return fail(NativeError::io_errno("Inspect Project-layout transaction journal", journal, errno));
  if (static_cast<std::uint64_t>(st.st_size) > kLayoutJournalLimit) return fail(NativeError::limit_reached(limit));
  std::string bytes;
  char buf[65536];
  for (;;) {
    // With exactly 67108864 bytes held, room is 1, and that extra byte is what proves the file too
    // long. Room never reaches 0, as the loop has returned by then, so a read of 0 always means
    // end of file.
    const std::size_t room = std::min(sizeof buf, kLayoutJournalLimit + 1 - bytes.size());
    ssize_t n = ::read(file.get(), buf, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(NativeError::io_errno("Read Project-layout transaction journal", journal, errno));
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    if (bytes.size() > kLayoutJournalLimit) return fail(NativeError::limit_reached(limit));
  }
  return bytes;
}

Result<Ok, NativeError> recover_one(const fs::path& root, const fs::path& tx, const fs::path& app_state_path) {
  struct stat st{};
  // lstat does not follow a symbolic link, so a link to a directory fails the next test instead of
  // being recovered through.
  if (::lstat(tx.c_str(), &st) != 0)
    return fail(NativeError::io_errno("Inspect Project-layout transaction directory", tx, errno));
  if (!S_ISDIR(st.st_mode)) return fail(transaction_recovery_error(tx, "the recovery artifact is not one real directory"));
  // No group or other permission bit may be set: 0700 gives 0 under the mask, 0750 gives 050 and
  // is refused.
  if ((st.st_mode & 077) != 0 || st.st_uid != ::geteuid())
    return fail(transaction_recovery_error(tx, "the recovery artifact is not private to the current user"));
  const fs::path journal_path = tx / kLayoutJournalName;
  auto file = open_layout_file(journal_path);
  if (!file) {
    // Only a missing journal means the transaction never started. Any other failure to open it
    // stops here, since a journal may exist and the folder must then stay.
    if (file.error().code != NativeError::Code::NotFound) return fail(std::move(file).error());
    // A layout move writes its journal before anything else, so a folder
    // holding something else but no journal is the user's: left as it is.
    VELMAR_TRY(bool removed, cleanup_unstarted_transaction(tx));
    if (!removed) return Ok{};
    // Transaction folders are siblings of the root, so the removal is an entry change in the
    // root's parent, and that is the directory to sync.
    sync_layout_folder_after_commit(parent_of(root), "Remove unstarted layout transaction");
    return Ok{};
  }
  VELMAR_TRY(std::string bytes, read_journal_bytes(journal_path, std::move(*file)));
  auto parsed = parse_layout_journal(bytes);
  if (!parsed) return fail(transaction_recovery_error(tx, "the transaction journal is malformed: " + parsed.error()));
  const LayoutTransactionJournal& j = *parsed;
  // Nothing named by the journal is changed before this succeeds; the settling routines below
  // receive only validated records.
  VELMAR_TRY_VOID(validate_layout_journal(root, tx, j));
  if (j.kind == Kind::GroupAdoption) {
    VELMAR_TRY_VOID(recover_group_adoption_transaction(root, tx, j, app_state_path));
  } else {
    // The new revision means appstate.json was already replaced, so the move is completed; the
    // expected one means it was not, so the move is undone. Validation made sure the two differ,
    // so both cannot match. With any other revision neither direction is known to be right, and
    // nothing is touched.
    VELMAR_TRY(std::string current, revision_for_file(app_state_path));
    if (current == j.new_app_state_revision) {
      VELMAR_TRY_VOID(finish_committed_transaction(root, tx, j));
    } else if (current == j.expected_app_state_revision) {
      VELMAR_TRY_VOID(roll_back_uncommitted_transaction(root, tx, j, app_state_path));
    } else {
      return fail(transaction_recovery_error(
          tx, "appstate.json matches neither the pre-transaction nor committed revision (current " + current + ")"));
    }
  }
  // The transaction is settled by now, so a folder that could not be removed is only reported and
  // does not fail the recovery.
  if (auto leftover = cleanup_private_transaction(root, tx))
    std::fprintf(stderr, "Velmar: recovered layout transaction cleanup remains at %s\n", display_path(*leftover).c_str());
  return Ok{};
}

}  // namespace

Result<Ok, NativeError> validate_layout_journal(const fs::path& root, const fs::path& tx, const LayoutTransactionJournal& j) {
  if (j.schema_version != 1 || j.status != "prepared")
    return fail(transaction_recovery_error(tx, "the transaction journal has an unsupported schema or state"));
  const auto unbound = [&] {
    return transaction_recovery_error(tx, "the transaction journal does not bind to this exact root and state transition");
  };
  // The recorded text has to equal the root's display form exactly, and the path parsed from it
  // has to be the same root.
  if (j.root_path != display_path(root)) return fail(unbound());
  VELMAR_TRY(fs::path journal_root, exact_input_path(j.root_path));
  if (!same_path(journal_root, root)) return fail(unbound());
  // Equal revisions are refused because recover_one could not then tell a committed transaction
  // from an uncommitted one.
  if (!is_hex64(j.expected_entry_token) || !is_hex64(j.expected_app_state_revision) ||
      !is_hex64(j.new_app_state_revision) || j.expected_app_state_revision == j.new_app_state_revision)
    return fail(unbound());
  // The identity is optional, but when present it belongs to a File journal and needs both device
  // and inode.
  if (j.resource_folder_identity &&
      (j.kind != Kind::File || !j.resource_folder_identity->device || !j.resource_folder_identity->inode))
    return fail(transaction_recovery_error(tx, "invalid companion resource folder identity"));
  // Comes before the loop below, which compares each path with those before it, so the count also
  // bounds that work; 100000 documents pass, 100001 do not.
  if (j.document_writes.size() > kJournalDocumentLimit)
    return fail(NativeError::limit_reached("layout transactions are limited to " + std::to_string(kJournalDocumentLimit) +
                                           " documents"));
  VELMAR_TRY(fs::path source, exact_input_path(j.source_path));
  VELMAR_TRY(fs::path destination, exact_input_path(j.destination_path));
  VELMAR_TRY_VOID(validate_kind_rules(root, tx, j, source, destination));
  std::vector<fs::path> seen;
  for (const auto& w : j.document_writes) {
    if (!is_hex64(w.expected_revision) || !is_hex64(w.new_revision))
      return fail(transaction_recovery_error(tx, "a document transition in the journal has invalid revisions"));
    VELMAR_TRY(fs::path path, exact_input_path(w.path));
    // Two records for one document would give it two expected and two new revisions, with no way
    // to choose between them.
    bool repeated = false;
    for (const auto& s : seen) repeated = repeated || same_path(s, path);
    if (!beneath(path, root) || !is_supported_markdown_path(path) || repeated)
      return fail(transaction_recovery_error(tx, "a journal document is outside the root, duplicated, or not Markdown"));
    seen.push_back(path);
  }
  // The list starts afresh, so a path is compared only with other directory records, not with the
  // documents.
  seen.clear();
  for (const auto& m : j.directory_metadata) {
    VELMAR_TRY(fs::path path, exact_input_path(m.path));
    bool repeated = false;
    for (const auto& s : seen) repeated = repeated || same_path(s, path);
    // Unlike beneath, this does not exclude the root, whose own metadata may be recorded as the
    // parent of a move.
    bool placed = path_starts_with(path.native(), root.native());
    // A Group adoption may also record its source and the source's direct parent. For source
    // /d/Work, /d/Work/x and /d are accepted even when the root is elsewhere; /d/Other is not.
    if (j.kind == Kind::GroupAdoption)
      placed = placed || path_starts_with(path.native(), source.native()) ||
               (has_parent(source) && same_path(path, parent_of(source)));
    // Nanoseconds are the part below one second, so 999999999 is the largest valid value.
    if (!placed || !is_hex64(m.entry_token) || m.modified_nanoseconds > 999999999 || repeated)
      return fail(transaction_recovery_error(tx, "transaction directory metadata is outside the root, duplicated, or invalid"));
    if (!m.identity.device || !m.identity.inode)
      return fail(transaction_recovery_error(tx, "transaction directory metadata has no stable filesystem identity"));
    seen.push_back(path);
  }
  // The destination parent must appear among the directory records with the same token, so the two
  // descriptions of it cannot disagree.
  if (j.kind == Kind::File) {
    bool matched = false;
    for (const auto& m : j.directory_metadata)
      matched = matched || (paths_equal(m.path, *j.destination_parent_path) &&
                            m.entry_token == *j.expected_destination_parent_entry_token);
    if (!matched)
      return fail(transaction_recovery_error(tx, "the file destination-parent journal metadata does not match its expected token"));
  }
  return Ok{};
}

// Having no pending folder is a success, and a folder settled before a later one fails stays
// settled.
Result<Ok, NativeError> recover_layout_journals_unlocked(const fs::path& root, const fs::path& app_state_path) {
  VELMAR_TRY(auto folders, pending_transaction_folders(root, layout_transaction_prefix(root), kLayoutJournalName));
  for (const auto& tx : folders) VELMAR_TRY_VOID(recover_one(root, tx, app_state_path));
  return Ok{};
}

// Registration is an explicit call, so it has to run before the first recovery that should include
// this pass.
void install_layout_journal_recovery() {
  set_layout_journal_recovery_pass(recover_layout_journals_unlocked);
}

}  // namespace velmar::layout_relocation
