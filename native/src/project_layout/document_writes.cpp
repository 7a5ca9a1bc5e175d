/*
 * Replaces Markdown documents under the root as part of a layout transaction and can take the
 * replacements back. Inputs are parsed and prepared first, then journalled as paths with old and
 * new revisions. Publishing sets each original aside under its index and puts the new bytes in its
 * place. A single published write can be undone from its returned record, while recovery works out
 * each document's state from the revisions on disk. Verification follows documents to where a
 * committed move took them. The order of the writes must stay the same throughout, because index
 * and journal position name the same document.
 */
#include "project_layout/document_writes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "fs/atomic_write.hpp"
#include "fs/fs_step.hpp"
#include "fs/path_syntax.hpp"
#include "fs/preserve_metadata.hpp"
#include "fs/resource_folder.hpp"
#include "fs/revision.hpp"
#include "project_layout/app_state_handshake.hpp"
#include "project_layout/journal_records.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_folder_names.hpp"
#include "project_layout/layout_root.hpp"
#include "project_layout/no_link_path.hpp"
#include "project_layout/plan_record_fields.hpp"
#include "project_layout/private_transaction.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

namespace {

// The base itself does not count: under /r, /r/a.md passes and /r does not.
bool strictly_beneath(const fs::path& path, const fs::path& base) {
  return !same_path(path, base) && path_starts_with(path.native(), base.native());
}

// The components of `path` below `base`; the caller knows it lies beneath.
std::vector<std::string> components_below(const fs::path& path, const fs::path& base) {
  auto all = path_components(path.native());
  auto head = path_components(base.native()).size();
  // The minimum keeps the start inside the list when path is shorter than base, which then gives
  // an empty result. For /r/a/b.md below /r the result is a, b.md.
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(head, all.size())), all.end()};
}

// Moving /r/A/x/n.md from /r/A to /r/B/A gives /r/B/A/x/n.md. The caller must have checked that
// path lies beneath from, since only the number of components is used here.
fs::path rebase(const fs::path& path, const fs::path& from, const fs::path& to) {
  fs::path out = to;
  for (const auto& part : components_below(path, from)) out /= part;
  return out;
}

// A "." or ".." component would let a path that passes the prefix test lead to another place when
// the file system resolves it.
bool plain_name(std::string_view part) { return !part.empty() && part != "." && part != ".."; }

std::string padded(std::size_t index) {
  char buf[32];
  // Index 7 becomes 00000007. A number with more than eight digits is not cut, only longer, and
  // the buffer has room for any 64-bit value.
  std::snprintf(buf, sizeof buf, "%08zu", index);
  return buf;
}

// The replacement keeps everything of the original but its bytes.
Result<Ok, NativeError> preserve_metadata(const EntryAt& original, int temp_fd, const fs::path& temp_path) {
  // The original is opened by name in an already open directory and without following a link, so
  // the metadata comes from the file that was set aside.
  VELMAR_TRY(UniqueFd from, open_regular_file_nofollow_at(original.dir, original.name, original.shown));
  return keep_exact_metadata(
      from.get(), original.shown, temp_fd, temp_path,
      migration_invalid("the replacement document did not preserve the metadata of " + display_path(original.shown)));
}

}  // namespace

Result<std::vector<OrganizeDocumentWriteInput>, std::string> parse_document_write_inputs(const nlohmann::json& value) {
  // The order of these fields fixes the indexes used below: 0 is the path, 1 the expected revision
  // and 2 the text.
  static constexpr std::array<PlanField, 3> kFields{{{"path", true}, {"expectedRevision", true}, {"text", true}}};
  VELMAR_TRY_VOID(expect_plan_sequence(value));
  std::vector<OrganizeDocumentWriteInput> inputs;
  for (const auto& item : value) {
    VELMAR_TRY(auto v, plan_record_values(item, kFields, "OrganizeDocumentWriteInput",
                                          "one of `path`, `expectedRevision`, `text`"));
    inputs.push_back({*plan_text(v[0]), *plan_text(v[1]), *plan_text(v[2])});
  }
  return inputs;
}

// The text itself is not journalled. Recovery tells old bytes from new ones by comparing a file's
// revision with these two values.
Json to_json(const JournalDocumentWrite& w) {
  return {{"path", w.path}, {"expectedRevision", w.expected_revision}, {"newRevision", w.new_revision}};
}

Json to_json(const std::vector<JournalDocumentWrite>& writes) {
  Json out = Json::array();
  for (const auto& w : writes) out.push_back(to_json(w));
  return out;
}

Result<JournalDocumentWrite, std::string> journal_document_write_from_json(const Json& value) {
  if (!value.is_object()) return fail(catalogue::invalid_type_text(value, "struct JournalDocumentWrite"));
  // Missing keys are looked for in this order before any value is read, so an object with only a
  // path reports expectedRevision as missing.
  for (const char* key : {"path", "expectedRevision", "newRevision"})
    if (!value.contains(key)) return fail("missing field `" + std::string(key) + "`");
  JournalDocumentWrite w;
  VELMAR_TRY(w.path, record::string_field(value, "path"));
  VELMAR_TRY(w.expected_revision, record::string_field(value, "expectedRevision"));
  VELMAR_TRY(w.new_revision, record::string_field(value, "newRevision"));
  return w;
}

// The first bad entry fails the whole list, so recovery never works with a shortened one whose
// indexes no longer match the file names.
Result<std::vector<JournalDocumentWrite>, std::string> journal_document_writes_from_json(const Json& value) {
  if (!value.is_array()) return fail(catalogue::invalid_type_text(value, "a sequence"));
  std::vector<JournalDocumentWrite> writes;
  for (const auto& item : value) {
    VELMAR_TRY(auto w, journal_document_write_from_json(item));
    writes.push_back(std::move(w));
  }
  return writes;
}

std::vector<JournalDocumentWrite> journal_document_writes(const std::vector<PreparedDocumentWrite>& writes) {
  std::vector<JournalDocumentWrite> out;
  // The order of the prepared writes is kept, because recovery uses the position in the journal to
  // find the files set aside. The new revision is computed from the text that will be written.
  for (const auto& w : writes) out.push_back({w.path.native(), w.expected_revision, revision_for_bytes(w.text)});
  return out;
}

std::string document_original_name(std::size_t index) { return padded(index) + ".original"; }
std::string document_published_name(std::size_t index) { return padded(index) + ".published"; }

// Only checks and collects; no document is changed. One bad input rejects the whole set, so
// publishing does not start with a partly valid list.
Result<std::vector<PreparedDocumentWrite>, NativeError> prepare_root_document_writes(
    const fs::path& root, const std::vector<OrganizeDocumentWriteInput>& inputs) {
  std::vector<PreparedDocumentWrite> prepared;
  for (const auto& input : inputs) {
    if (input.expected_revision.empty()) return fail(migration_invalid("a document write has no expected revision"));
    // The limit counts bytes, not characters, and a text of exactly the limit is accepted.
    if (input.text.size() > kDocumentWriteLimit)
      return fail(NativeError::limit_reached("document writes are limited to " + std::to_string(kDocumentWriteLimit) +
                                             " bytes each"));
    VELMAR_TRY(fs::path path, exact_input_path(input.path));
    // The document must already exist as a regular file, so a write can replace a document but not
    // create one.
    VELMAR_TRY_VOID(ensure_real_regular_file_beneath(root, path));
    if (!is_supported_markdown_path(path))
      return fail(migration_invalid("document write " + display_path(path) + " is not an exact Markdown file"));
    // Each path is compared with all those accepted before it. A second write to the same document
    // would find the first one's bytes where it expects the original.
    if (std::any_of(prepared.begin(), prepared.end(), [&](const auto& p) { return same_path(p.path, path); }))
      return fail(migration_invalid("document write " + display_path(path) + " appears more than once"));
    // This catches a stale request early. Publishing checks the revision again, since the document
    // can change in between.
    VELMAR_TRY_VOID(check_layout_revision(path, input.expected_revision));
    prepared.push_back({std::move(path), input.expected_revision, input.text});
  }
  return prepared;
}

// Walks from the root to the document one component at a time, so a link or a wrong file type is
// noticed at every level and not only at the end. The root itself is not inspected.
Result<Ok, NativeError> ensure_real_regular_file_beneath(const fs::path& root, const fs::path& path) {
  if (!strictly_beneath(path, root))
    return fail(migration_invalid("document write " + display_path(path) + " is outside the Velmar root"));
  auto parts = components_below(path, root);
  if (parts.empty()) return fail(migration_invalid("a document path escaped the Velmar root"));
  fs::path so_far = root;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!plain_name(parts[i])) return fail(migration_invalid("a document path is not exact"));
    so_far /= parts[i];
    struct stat st{};
    // lstat describes the entry itself; stat would follow a symbolic link and hide it from the
    // test below. A missing entry is answered as not found, apart from other failures.
    if (::lstat(so_far.c_str(), &st) != 0) {
      if (errno == ENOENT) return fail(NativeError::not_found(display_path(so_far)));
      return fail(NativeError::io_errno("Inspect prepared document path", so_far, errno));
    }
    if (S_ISLNK(st.st_mode))
      return fail(migration_invalid("document path " + display_path(so_far) + " passes through a symbolic link"));
    const bool last = i + 1 == parts.size();
    if (!last) {
      if (!S_ISDIR(st.st_mode))
        return fail(migration_invalid("document path parent " + display_path(so_far) + " is not a directory"));
    } else if (!S_ISREG(st.st_mode)) {
      return fail(migration_invalid("document path " + display_path(so_far) + " is not a regular file"));
    } else if (st.st_nlink != 1) {
      // The replacement takes over one name by rename. A second hard link would keep the old
      // bytes, and the two names would no longer show the same document.
      return fail(migration_invalid("document path " + display_path(so_far) + " is hard-linked"));
    }
  }
  return Ok{};
}

// Checks only the folders above the document. During recovery the document itself may be missing
// between two renames, and rollback_transaction_documents deals with that state.
Result<Ok, NativeError> validate_real_document_parent(const fs::path& root, const fs::path& path) {
  if (!has_parent(path)) return fail(migration_invalid("a recovering document has no parent"));
  const fs::path parent = parent_of(path);
  // A document directly under the root has no folder in between to inspect.
  if (same_path(parent, root)) return Ok{};
  if (!strictly_beneath(parent, root)) return fail(migration_invalid("a recovering document escaped the root"));
  fs::path so_far = root;
  for (const auto& part : components_below(parent, root)) {
    if (!plain_name(part)) return fail(migration_invalid("a recovering document path is not exact"));
    so_far /= part;
    struct stat st{};
    if (::lstat(so_far.c_str(), &st) != 0)
      return fail(NativeError::io_errno("Inspect recovering document parent", so_far, errno));
    // Since lstat does not follow links, a symbolic link to a directory fails this test as well.
    if (!S_ISDIR(st.st_mode))
      return fail(
          migration_invalid("recovering document parent " + display_path(so_far) + " is not one real directory"));
  }
  return Ok{};
}

Result<fs::path, NativeError> create_document_originals_directory(const fs::path& transaction_folder,
                                                                  OriginalsFlush flush) {
  const fs::path originals = transaction_folder / kDocumentOriginalsName;
  constexpr const char* kOperation = "Create document rollback directory";
  // Mode 0700 gives access to the owner only, as the folder will hold full copies of user
  // documents.
  VELMAR_TRY_VOID(layout_mkdir(originals, 0700, kOperation));
  // With ByCaller neither folder has been flushed yet, so the caller has to do it before relying
  // on the directory after a crash.
  if (flush == OriginalsFlush::ByCaller) return originals;
  // The new folder is flushed first and then the transaction folder, whose entry makes it
  // findable.
  VELMAR_TRY_VOID(sync_layout_folder(originals));
  VELMAR_TRY_VOID(sync_layout_folder(transaction_folder));
  return originals;
}

Result<PublishedDocumentRollback, NativeError> publish_prepared_document(const PreparedDocumentWrite& write,
                                                                         const fs::path& originals, std::size_t index) {
  const fs::path& document = write.path;
  if (!has_parent(document)) return fail(migration_invalid("a prepared document has no parent directory"));
  // Both folders are opened once; every later step works at them, so a
  // folder swapped meanwhile cannot split the write across two places.
  VELMAR_TRY(GrantedPath doc, open_layout_parent(document, "Open directory"));
  VELMAR_TRY(UniqueFd originals_dir, open_layout_folder(originals, "Open directory"));
  const std::string original_name = document_original_name(index);
  const fs::path original = originals / original_name;
  const EntryAt kept_at{originals_dir.get(), original_name, original};
  // Opens the entry again on every call and computes the revision from that open file. It is used
  // on the document twice and then on the copy set aside.
  auto check = [&](const EntryAt& at) -> Result<Ok, NativeError> {
    VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(at.dir, at.name, at.shown));
    VELMAR_TRY(std::string current, revision_for_open_file(std::move(file), at.shown));
    if (current != write.expected_revision)
      return fail(NativeError::revision_conflict(display_path(at.shown), std::move(current)));
    return Ok{};
  };
  // Moves the original back after a failure once the document was set aside.
  auto restore_after = [&](const NativeError& failure, const char* operation, const fs::path& shown) {
    // The rename refuses an occupied name, so a file made there meanwhile is not overwritten. The
    // original then stays in the originals folder, and the error carries both failures.
    auto back = rename_noreplace(kept_at, doc.at());
    if (back) return failure;
    return NativeError::io_message(operation, display_path(shown),
                                   failure.text() + "; restoring the original also failed: " + back.error().text());
  };
  // A document that has already changed is refused before a temporary file is written.
  VELMAR_TRY_VOID(check(doc.at()));
  VELMAR_TRY(TempFileGuard temp, TempFileGuard::create(originals_dir.get(), originals, "organize-document"));
  VELMAR_TRY(int fd, temp.file());
  VELMAR_TRY_VOID(write_temporary(temp, write.text, "Write prepared document"));
  VELMAR_TRY_VOID(sync_temporary(temp, "Sync prepared document"));
  // The replacement's name is durable before the document is touched.
  VELMAR_TRY_VOID(sync_directory_fd(originals_dir.get(), originals));
  std::string new_revision = revision_for_bytes(write.text);
  // Writing and flushing take time, so the document is checked again just before it is moved. Up
  // to here a failure leaves it at its place.
  VELMAR_TRY_VOID(check(doc.at()));

  VELMAR_TRY_VOID(rename_noreplace(doc.at(), kept_at));
  // From here the document is set aside: every failure puts it back.
  // Its original is durably kept before the replacement takes its name.
  if (auto kept = sync_directory_fd(originals_dir.get(), originals); !kept)
    return fail(restore_after(kept.error(), "Preserve original migration document", original));
  if (auto kept = sync_directory_fd(doc.dir.get(), parent_of(document)); !kept)
    return fail(restore_after(kept.error(), "Preserve original migration document", original));
  // An edit can still fall between the last check and the rename. The set-aside file is therefore
  // checked too, and a changed one goes back under its name instead of being replaced.
  if (auto kept = check(kept_at); !kept)
    return fail(restore_after(kept.error(), "Restore changed document during organization", original));
  // Metadata is copied from the original after it was set aside, so a change of mode made shortly
  // before the rename is carried over too.
  if (auto kept = preserve_metadata(kept_at, fd, temp.path()); !kept)
    return fail(restore_after(kept.error(), "Preserve prepared document metadata", original));
  // If another program has created a file at the document's name, publishing fails without
  // replacing it. While that file stays there, restoring the original is refused as well.
  if (auto placed = publish_temporary(temp, doc.at(), Publish::NoReplace); !placed)
    return fail(restore_after(placed.error(), "Publish prepared document", document));
  // The replacement is in place, so no failure is returned from here on. Both folders changed and
  // both are flushed.
  sync_directory_fd_after_commit(doc.dir.get(), parent_of(document), "Publish prepared migration document");
  sync_directory_fd_after_commit(originals_dir.get(), originals, "Preserve original migration document");
  return PublishedDocumentRollback{document, original, write.expected_revision, std::move(new_revision)};
}

// Undoes one write using the record publish_prepared_document returned. It swaps the files by
// rename and deletes the new bytes last.
Result<Ok, NativeError> rollback_published_document(const PublishedDocumentRollback& published) {
  const fs::path& document = published.path;
  // Only the bytes this transaction published may be taken away. If the user has edited the
  // document since, the rollback stops and leaves it alone.
  VELMAR_TRY_VOID(check_layout_revision(document, published.new_revision));
  if (!has_parent(document)) return fail(migration_invalid("a published document has no parent directory"));
  const fs::path parent = parent_of(document);
  // The temporary name lies in the document's own folder, so setting the file aside is a rename
  // within one directory.
  VELMAR_TRY(fs::path aside, allocate_unused_path(parent, "document-rollback"));
  VELMAR_TRY_VOID(layout_rename_noreplace(document, aside));
  if (auto restored = layout_rename_noreplace(published.original, document); !restored) {
    // Without the original in place the document would have no file at its name, so the published
    // one is put back and the first error reported.
    auto back = layout_rename_noreplace(aside, document);
    if (!back)
      return fail(NativeError::io_message("Rollback organized document", display_path(document),
                                          restored.error().text() + "; restoring the published file also failed: " +
                                              back.error().text()));
    return fail(restored.error());
  }
  // The restored bytes are verified before the published ones are deleted. If this fails, both
  // files are still on disk.
  VELMAR_TRY_VOID(check_layout_revision(document, published.expected_revision));
  constexpr const char* kRemove = "Remove rolled-back document bytes";
  VELMAR_TRY_VOID(layout_unlink(aside, 0, kRemove));
  sync_layout_folder_after_commit(parent, "Rollback organized document");
  sync_layout_folder_after_commit(parent_of(published.original), "Restore original migration document");
  return Ok{};
}

// Decides each document from three revisions: the current file, the kept original and the
// published bytes set aside. It can run again after an interruption, because a document that
// already has its old bytes needs no move.
Result<Ok, NativeError> rollback_transaction_documents(const fs::path& root, const fs::path& transaction_folder,
                                                       const std::vector<JournalDocumentWrite>& writes) {
  const fs::path originals = transaction_folder / kDocumentOriginalsName;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const auto& w = writes[i];
    VELMAR_TRY(fs::path document, exact_input_path(w.path));
    VELMAR_TRY_VOID(validate_real_document_parent(root, document));
    const fs::path original = originals / document_original_name(i);
    const fs::path published = originals / document_published_name(i);
    VELMAR_TRY(auto kept, layout_file_revision_if_exists(original));
    // A kept original with another revision is not the file the journal describes, so it must not
    // be put in the document's place.
    if (kept && *kept != w.expected_revision)
      return fail(NativeError::revision_conflict(display_path(original), *kept));
    VELMAR_TRY(auto moved_aside, layout_file_revision_if_exists(published));
    // Published bytes left by an earlier rollback must match the journal too, or the state cannot
    // be attributed to this write.
    if (moved_aside && *moved_aside != w.new_revision)
      return fail(NativeError::revision_conflict(display_path(published), *moved_aside));
    VELMAR_TRY(auto current, layout_file_revision_if_exists(document));
    const auto undecidable = [&] {
      return transaction_recovery_error(transaction_folder,
                                        "document " + display_path(document) + " has no unambiguous rollback bytes");
    };
    // No file at the document's name means a run stopped between two renames, either while
    // publishing or while rolling back. The kept original completes the return; without it there
    // is nothing to restore.
    if (!current) {
      if (!kept) return fail(NativeError::revision_conflict(display_path(document), std::nullopt));
      VELMAR_TRY_VOID(layout_rename_noreplace(original, document));
    } else if (*current == w.expected_revision) {
      // Already the old bytes.
    } else if (*current == w.new_revision) {
      // Moving the new bytes away needs an original to take their place and a free .published
      // name. If either condition fails, nothing is moved. When old and new revisions are equal,
      // the branch above has already accepted the document.
      if (!kept || moved_aside) return fail(undecidable());
      VELMAR_TRY_VOID(layout_rename_noreplace(document, published));
      // The published bytes are durably set aside before the original
      // takes their name.
      VELMAR_TRY_VOID(sync_layout_folder(originals));
      VELMAR_TRY_VOID(sync_layout_folder(parent_of(document)));
      VELMAR_TRY_VOID(layout_rename_noreplace(original, document));
    } else {
      // The document has neither the old nor the new bytes, so somebody changed it after the
      // write. It is left as it is.
      return fail(NativeError::revision_conflict(display_path(document), *current));
    }
    // Every successful branch ends here, so the loop goes on only when this document has its old
    // revision again.
    VELMAR_TRY_VOID(check_layout_revision(document, w.expected_revision));
    sync_layout_folder_after_commit(parent_of(document), "Recover Project-layout document");
    sync_layout_folder_after_commit(originals, "Preserve Project-layout recovery state");
  }
  return Ok{};
}

// Checks every write after the commit: the new bytes are at the document's final place, the old
// ones still in the originals folder. Nothing is moved or deleted.
Result<Ok, NativeError> verify_committed_transaction_documents(const fs::path& root, const fs::path& transaction_folder,
                                                               const DocumentWriteJournalView& journal) {
  const fs::path originals = transaction_folder / kDocumentOriginalsName;
  VELMAR_TRY(fs::path source, exact_input_path(journal.source_path));
  VELMAR_TRY(fs::path destination, exact_input_path(journal.destination_path));
  for (std::size_t i = 0; i < journal.document_writes.size(); ++i) {
    const auto& w = journal.document_writes[i];
    VELMAR_TRY(fs::path path, exact_input_path(w.path));
    fs::path final_path = path;
    // The journal names documents by their paths from before the move. For adoptions, and when
    // source and destination are the same, that path is still valid.
    if (journal.kind == "adoption" || journal.kind == "group_adoption" || same_path(source, destination)) {
      final_path = path;
    } else if (journal.kind == "file") {
      bool in_resources = false;
      if (journal.has_resource_folder_identity) {
        VELMAR_TRY(fs::path from, resource_files::folder(source));
        // If the source's resource folder is /r/a.res and the destination's is /r/B/a.res, a
        // document /r/a.res/n.md is looked for at /r/B/a.res/n.md.
        if (strictly_beneath(path, from)) {
          VELMAR_TRY(fs::path to, resource_files::folder(destination));
          final_path = rebase(path, from, to);
          in_resources = true;
        }
      }
      // In a file move only the moved file itself takes the destination path. A document
      // elsewhere, such as one whose text was merely updated, keeps its own.
      if (!in_resources && same_path(path, source)) final_path = destination;
    } else if (strictly_beneath(path, source)) {
      final_path = rebase(path, source, destination);
    }
    // The path is checked at its final place, so a link or a second hard link that appeared there
    // is refused before the revision is compared.
    VELMAR_TRY_VOID(ensure_real_regular_file_beneath(root, final_path));
    VELMAR_TRY_VOID(check_layout_revision(final_path, w.new_revision));
    // The original must still be kept with its old revision, which shows that no rollback has used
    // it.
    VELMAR_TRY_VOID(check_layout_revision(originals / document_original_name(i), w.expected_revision));
    struct stat st{};
    // The .published name is filled only when recovery sets new bytes aside, so its presence means
    // a rollback was begun on a transaction that counts as committed.
    if (::lstat((originals / document_published_name(i)).c_str(), &st) == 0)
      return fail(
          transaction_recovery_error(transaction_folder, "a committed transaction contains an incomplete rollback"));
  }
  return Ok{};
}

}  // namespace velmar::project_layout
