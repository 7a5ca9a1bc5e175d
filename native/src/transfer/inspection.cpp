/*
 * Copies a transfer archive into a private snapshot and then checks that copy, so the digest, the
 * checks and the later import all see the same bytes. One path runs through it: open and measure
 * the source, copy it, hash the copy, open it as a ZIP, then compare entries, manifest, app state
 * and documents with each other. The checks overlap on worker threads that share one reader, but
 * their answers are taken in a fixed order, so the reported error does not depend on timing. The
 * result carries the reader and the snapshot folder along with the findings, and the folder is
 * removed when its owner goes.
 */
#include "transfer/inspection.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <unordered_set>

#include "fs/granted_path.hpp"
#include "fs/leftover_sweep.hpp"
#include "fs/revision.hpp"
#include "fs/tree_removal.hpp"
#include "fs/write_kit.hpp"
#include "support/json_dump.hpp"
#include "support/processor_count.hpp"
#include "support/utf8.hpp"
#include "transfer/hierarchy.hpp"
#include "transfer/imported_state.hpp"
#include "transfer/manifest_checks.hpp"
#include "transfer/ordered_pool.hpp"
#include "transfer/portable_paths.hpp"
#include "transfer/zip_names.hpp"

namespace velmar::transfer {

std::atomic<std::uint64_t> transfer_nonce{0};

namespace {

namespace fs = std::filesystem;

// The snapshot folder of an inspection whose process ended: held for an
// import that never came, it was never removed.
constexpr LeftoverKind kSnapshotLeftovers{"transfer-snapshot", "", true, false};

NativeError archive_limit() {
  return NativeError::limit_reached("transfer archives are limited to " + std::to_string(kMaxArchiveBytes) + " bytes");
}

// A private folder of our own that must be a real directory owned by us.
Result<Ok, NativeError> ensure_private_directory(const fs::path& dir) {
  // An existing name is accepted here whatever it is, which is why the type and owner are checked
  // afterwards.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(NativeError::io_errno("Create transfer temporary directory", dir, errno));
  struct stat st{};
  // lstat does not follow a symbolic link, so a link in this place fails the directory test even
  // when it points to a directory of ours.
  if (::lstat(dir.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect transfer temporary directory", dir, errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return fail(NativeError::invalid("Transfer temporary directory must be a private directory of the current user"));
  // Only group and other bits cause a chmod: 0755 & 077 leaves 055 and the mode becomes 0700,
  // while 0700 leaves 0 and is not touched.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return fail(NativeError::io_errno("Protect transfer temporary directory", dir, errno));
  return Ok{};
}

// The whole file into `snapshot`, at most one byte beyond the limit; in the
// kernel where the file systems allow it.
Result<Ok, NativeError> copy_archive(int from, int to, const fs::path& shown) {
  std::uint64_t copied = 0;
  for (;;) {
    // At the top of the loop copied is at most the limit, so want is at least 1 and a return of 0
    // can only mean the end of the source. The one byte allowed past the limit is what reveals a
    // file that grew after its size was measured.
    const std::size_t want = std::min<std::uint64_t>(1 << 30, kMaxArchiveBytes + 1 - copied);
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, want, 0);
    if (n < 0 && errno == EINTR) continue;
    // The plain loop takes over only while nothing has been copied. Both descriptors use their own
    // offsets, so it then starts at the beginning of each; an error after the first bytes is
    // reported instead.
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) && copied == 0) break;
    if (n < 0) return fail(NativeError::io_errno("Snapshot transfer archive", shown, errno));
    if (n == 0) return Ok{};
    copied += static_cast<std::uint64_t>(n);
    if (copied > kMaxArchiveBytes) return fail(archive_limit());
  }
  std::string buffer(1 << 20, '\0');
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(NativeError::io_errno("Snapshot transfer archive", shown, errno));
    if (n == 0) return Ok{};
    copied += static_cast<std::uint64_t>(n);
    // Tested before the write, so the chunk that crosses the limit never reaches the snapshot.
    if (copied > kMaxArchiveBytes) return fail(archive_limit());
    if (int err = write_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(n))))
      return fail(NativeError::io_errno("Snapshot transfer archive", shown, err));
  }
}

// An unnamed file in the open folder `dir` (O_TMPFILE), or a named one
// unlinked at once where the file system cannot make unnamed files.
Result<UniqueFd, NativeError> unnamed_snapshot(int dir, const fs::path& shown) {
  const int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return UniqueFd(fd);
  // These errors mean unnamed files are not available here; EISDIR is what a kernel that does not
  // know O_TMPFILE gives for opening a directory for writing. Any other error, such as a full
  // disk, is final.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    return fail(NativeError::io_errno("Create temporary file", shown, errno));
  VELMAR_TRY(TempFileGuard guard, TempFileGuard::create(dir, shown, "archive"));
  VELMAR_TRY(int fd_in_guard, guard.file());
  if (::fchmod(fd_in_guard, 0600) != 0)
    return fail(NativeError::io_errno("Protect transfer archive snapshot", guard.path(), errno));
  // The name goes first and the guard is disarmed after, so a failed unlink returns with the guard
  // still armed. The open descriptor keeps the file's contents alive without a name.
  if (::unlinkat(guard.dir_fd(), guard.name().c_str(), 0) != 0)
    return fail(NativeError::io_errno("Unlink transfer archive snapshot", guard.path(), errno));
  guard.disarm();
  return guard.take_file();
}

}  // namespace

// Judges the entries by their records alone, without unpacking any, and fills `names` for the
// caller to compare with the manifest. `names` must come in empty, since a name already there
// counts as a duplicate. After a failure it holds only the entries before the bad one.
Result<Ok, NativeError> validate_zip_metadata(const backup::ZipReader& reader, std::set<std::string>& names) {
  std::unordered_set<std::string> lowered;
  std::uint64_t declared = 0;
  const NativeError unsafe = invalid("Transfer archive contains an unsafe entry");
  for (std::size_t i = 0; i < reader.records().size(); ++i) {
    const backup::ZipRecord& r = reader.records()[i];
    if (auto checked = reader.check_entry(i); !checked)
      return fail(transfer_error("Inspect transfer archive entry", std::nullopt, checked.error().message));
    auto name = decoded_entry_name(r);
    if (!name) return fail(unsafe);
    // Directory entries are refused by their trailing slash, so each accepted name stands for a
    // file. Methods 0 and 8 are ZIP's stored and deflated.
    if (name->size() > kMaxEntryName || r.encrypted() || name->ends_with('/') || name->ends_with('\\') ||
        !is_enclosed_relative(*name) || (r.method != 0 && r.method != 8))
      return fail(unsafe);
    // A regular file's type bits are 0100000, which this mask leaves at 0. A directory (0040000)
    // or a symbolic link (0120000) keeps a bit and is refused, and a mode with no type bits
    // passes.
    if (r.has_unix_mode() && (r.unix_mode() & 0070000) != 0)
      return fail(invalid("Transfer archive entries must be regular files"));
    // Asked before adding, because an unsigned sum would wrap to a small number and pass the limit
    // below.
    if (declared > ~0ull - r.size) return fail(NativeError::limit_reached("transfer archive size overflow"));
    declared += r.size;
    if (declared > kMaxTransferBytes)
      return fail(NativeError::limit_reached("transfer archives are limited to " + std::to_string(kMaxTransferBytes) +
                                             " bytes"));
    // Two sets catch two cases: the same name twice, and names that differ only in case.
    // "Notes/A.md" and "notes/a.md" both enter `names`, but the second fails in `lowered`; on a
    // file system that ignores case they would be one file.
    if (!names.insert(*name).second || !lowered.insert(lower(*name)).second)
      return fail(invalid("Transfer archive contains duplicate or colliding entries"));
  }
  return Ok{};
}

// A document against its size and digest.
Result<Ok, NativeError> check_document(const backup::ZipReader& reader, const TransferDocument& document) {
  // Declared before the bytes and so destroyed after them: the share of the budget lasts as long
  // as the text it was taken for.
  ByteBudget::Share held;
  VELMAR_TRY(std::string bytes, read_zip_entry(reader, document.archive_path, kEntryLimit, note_read_budget(), held));
  if (bytes.size() != document.bytes || revision_for_bytes(bytes) != document.sha256 || !is_valid_utf8(bytes))
    return fail(invalid("Transfer Markdown content does not match its manifest"));
  return Ok{};
}

namespace {

Result<TransferManifest, NativeError> read_manifest_entry(const backup::ZipReader& reader) {
  VELMAR_TRY(std::string bytes, read_zip_entry(reader, kManifestEntry, kManifestLimit));
  auto manifest = decode_manifest(bytes);
  if (!manifest) return fail(invalid("Transfer manifest is not valid JSON"));
  return std::move(*manifest);
}

// The text is kept beside its parsed value because the inspection hands on the archive's own text,
// while the checks need the value.
struct AppStateEntry {
  std::string text;
  CheckedAppState value;
};

// `state` is one that parse_app_state_text accepted: an object with a
// version and a data object.
std::string layout_text(const CheckedAppState& state) {
  // Only the project layout is carried over. State with version 2 and data {projectLayout: L,
  // other: M} gives version 2 and data {projectLayout: L}; without a layout, data is an empty
  // object.
  CheckedAppState data = CheckedAppState::object();
  const CheckedAppState& archived = state["data"];
  if (auto layout = archived.find("projectLayout"); layout != archived.end()) data["projectLayout"] = *layout;
  return lossy_dump(CheckedAppState{{"schemaVersion", state["schemaVersion"]}, {"data", std::move(data)}});
}

Result<AppStateEntry, NativeError> read_app_state(const backup::ZipReader& reader) {
  VELMAR_TRY(std::string text, read_zip_entry(reader, kAppStateEntry, kEntryLimit));
  if (!is_valid_utf8(text)) return fail(invalid("Transfer app state must be valid UTF-8"));
  VELMAR_TRY(CheckedAppState value, parse_app_state_text(text));
  return AppStateEntry{std::move(text), std::move(value)};
}

}  // namespace

Result<TemporaryDirectory, NativeError> TemporaryDirectory::create(int parent, const fs::path& shown_parent,
                                                                   std::string_view label, mode_t mode) {
  // The object keeps its own duplicate of the parent, because its destructor removes the folder
  // through it and the caller may have closed its descriptor by then.
  UniqueFd held(::fcntl(parent, F_DUPFD_CLOEXEC, 0));
  if (!held) return fail(NativeError::io_errno("Open directory", shown_parent, errno));
  VELMAR_TRY(std::string name, create_unique_directory(held.get(), shown_parent, ".velmar-" + std::string(label) + "-",
                                                       "Create import staging directory", mode));
  const fs::path path = shown_parent / name;
  auto dir = open_entry_at(EntryAt{held.get(), name, path}, O_RDONLY | O_DIRECTORY);
  // The folder exists but no object owns it yet, so it must be removed by hand. The error is
  // already stored in `dir`, so the removal cannot overwrite it.
  if (!dir) {
    (void)remove_tree_at(held.get(), name, "Remove transfer temporary directory");
    return fail(NativeError::io_errno("Create import staging directory", path, dir.error()));
  }
  return TemporaryDirectory(std::move(held), std::move(*dir), name, path);
}

TemporaryDirectory::~TemporaryDirectory() {
  // Through the parent's descriptor, never following a link planted inside.
  if (remove_ && parent_) (void)remove_tree_at(parent_.get(), name_, "Remove transfer temporary directory");
}

Json to_json(const TransferInspection& inspection) {
  Json j = Json::object();
  const ImportQuestionCounts counts = import_question_counts(inspection.manifest);
  j["archiveRevision"] = inspection.archive_revision;
  j["documentCount"] = counts.documents;
  j["placeholderCount"] = counts.placeholders;
  j["reconnectingCount"] = counts.reconnecting;
  j["appStateLayoutText"] = inspection.app_state_layout_text;
  j["suggestedFolderName"] = inspection.suggested_folder_name;
  return j;
}

// Relative or empty values are passed over: with XDG_CACHE_HOME "cache" and HOME "/home/u" the
// result is /home/u/.cache/velmar/tmp. The cache folder itself keeps its permissions; only the two
// levels below it are made private, outer one first because mkdir makes a single level.
Result<fs::path, NativeError> snapshot_parent() {
  fs::path cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
    cache = xdg;
  else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    cache = fs::path(home) / ".cache";
  else
    return fail(invalid("System temporary directory is unavailable"));
  std::error_code ec;
  fs::create_directories(cache, ec);
  if (ec) return fail(NativeError::io("Create transfer temporary directory", cache, ec));
  VELMAR_TRY_VOID(ensure_private_directory(cache / "velmar"));
  VELMAR_TRY_VOID(ensure_private_directory(cache / "velmar" / "tmp"));
  return cache / "velmar" / "tmp";
}

// Revision "3f9a0c17d2be44" gives "Velmar Import 3f9a0c17d2be"; a revision shorter than 12
// characters is used whole.
std::string suggested_folder_name(std::string_view revision) {
  return "Velmar Import " + std::string(revision.substr(0, 12));
}

namespace {

Result<std::string, NativeError> read_entry_held(const backup::ZipReader& reader, const std::string& name,
                                                std::uint64_t limit, ByteBudget* budget, ByteBudget::Share& held) {
  auto index = reader.find(name);
  if (!index) return fail(transfer_error("Open transfer archive entry", std::nullopt, index.error().message));
  const auto exceeds = [&] {
    return NativeError::limit_reached("transfer entry " + name + " exceeds " + std::to_string(limit) + " bytes");
  };
  // The declared size is tested before the budget is touched, so an oversized entry takes no
  // share. The limit is passed to the read as well, and both refusals give the same message.
  if (reader.records()[*index].size > limit) return fail(exceeds());
  if (budget) held = budget->take(reader.records()[*index].size);
  auto bytes = reader.read(*index, limit);
  if (!bytes) {
    if (bytes.error().fault == backup::ZipFault::TooLarge) return fail(exceeds());
    return fail(transfer_error("Read transfer archive entry", std::nullopt, bytes.error().message));
  }
  return std::move(*bytes);
}

}  // namespace

Result<std::string, NativeError> read_zip_entry(const backup::ZipReader& reader, const std::string& name,
                                                std::uint64_t limit) {
  ByteBudget::Share unheld;
  return read_entry_held(reader, name, limit, nullptr, unheld);
}

Result<std::string, NativeError> read_zip_entry(const backup::ZipReader& reader, const std::string& name,
                                                std::uint64_t limit, ByteBudget& budget, ByteBudget::Share& held) {
  return read_entry_held(reader, name, limit, &budget, held);
}

Result<Ok, NativeError> validate_manifest_hierarchy_against_app_state(const TransferManifest& manifest,
                                                                      const CheckedAppState& app_state) {
  VELMAR_TRY(auto derived, hierarchy_from_parsed_app_state(app_state, manifest.roots));
  // No derived hierarchy means the app state has no layout to compare with, and then only an empty
  // list in the manifest agrees with it.
  if (!derived) {
    if (manifest.hierarchy.empty()) return Ok{};
    return fail(invalid("Transfer hierarchy requires an organized schema-v2 project layout"));
  }
  // A copy is sorted, so the order in the manifest does not matter and the manifest itself stays
  // as it was read.
  auto listed = manifest.hierarchy;
  sort_hierarchy_entries(listed);
  if (listed != *derived) return fail(invalid("Transfer hierarchy does not match authoritative app state"));
  return Ok{};
}

Result<InspectedTransferArchive, NativeError> open_inspected_transfer_archive(const EntryAt& at,
                                                                              bool require_extension) {
  const fs::path& archive = at.shown;
  if (require_extension && !is_transfer_archive(archive))
    return fail(invalid("Portable transfers must use the .velmar extension"));
  VELMAR_TRY(UniqueFd source, open_regular_file_nofollow_at(at.dir, at.name, archive));
  struct stat st{};
  // Measured on the open descriptor, so the answer concerns the very file that is copied, even if
  // the path is replaced meanwhile. This refuses a large archive before any copying; copy_archive
  // still counts for itself.
  if (::fstat(source.get(), &st) != 0) return fail(NativeError::io_errno("Inspect transfer archive", archive, errno));
  if (!S_ISREG(st.st_mode)) return fail(invalid("Transfer archive must be a regular file"));
  if (static_cast<std::uint64_t>(st.st_size) > kMaxArchiveBytes) return fail(archive_limit());

  VELMAR_TRY(fs::path parent, snapshot_parent());
  UniqueFd parent_dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_dir) return fail(NativeError::io_errno("Open directory", parent, errno));
  sweep_leftovers(parent_dir.get(), kSnapshotLeftovers);
  VELMAR_TRY(TemporaryDirectory directory,
             TemporaryDirectory::create(parent_dir.get(), parent, "transfer-snapshot", 0700));
  if (::fchmod(directory.fd(), 0700) != 0)
    return fail(NativeError::io_errno("Protect transfer temporary directory", directory.path(), errno));
  VELMAR_TRY(UniqueFd snapshot, unnamed_snapshot(directory.fd(), directory.path()));
  VELMAR_TRY_VOID(copy_archive(source.get(), snapshot.get(), archive));
  // No flush: the snapshot has no name, so nothing could find it after a
  // crash, and every later read is served from what was just written.
  if (::lseek(snapshot.get(), 0, SEEK_SET) < 0)
    return fail(NativeError::io_errno("Rewind transfer archive snapshot", archive, errno));
  // The hashing takes over the descriptor it is given, so it gets a duplicate and `snapshot`
  // remains for the reader.
  UniqueFd clone(::fcntl(snapshot.get(), F_DUPFD_CLOEXEC, 0));
  if (!clone) return fail(NativeError::io_errno("Clone transfer archive snapshot", archive, errno));
  // A duplicate shares the file offset: the revision reads from the start
  // and the reader below uses positioned reads only.
  VELMAR_TRY(std::string revision, revision_for_open_file(std::move(clone), archive));
  source.reset();

  auto opened = backup::ZipReader::open(std::move(snapshot), kMaxArchiveEntries);
  if (!opened) {
    if (opened.error().fault == backup::ZipFault::TooManyEntries)
      return fail(NativeError::limit_reached("transfer archives are limited to " + std::to_string(kMaxArchiveEntries) +
                                             " entries"));
    return fail(transfer_error("Open transfer archive", archive, opened.error().message));
  }
  backup::ZipReader reader = std::move(*opened);
  // The entries' records and the app state are checked on threads of their
  // own while the manifest is read here; each answer is taken in the order
  // of the checks, so the first failure is the one the sequence would meet.
  std::set<std::string> names;
  // The worker writes `names`, so nothing here may read it until entries.next() has returned. The
  // pools are declared after `reader` and `names`, so an early return destroys the pools first.
  OrderedPool<Result<Ok, NativeError>> entries(1, 1, 1, [&](std::size_t) { return validate_zip_metadata(reader, names); });
  OrderedPool<Result<AppStateEntry, NativeError>> app_state_entry(1, 1, 1, [&](std::size_t) { return read_app_state(reader); });
  auto manifest = read_manifest_entry(reader);
  // The documents are read, several at a time, from the moment the manifest
  // names them, while the records, the manifest and the app state are
  // checked here; the first failure in manifest order is the one reported,
  // after those checks.
  static const std::vector<TransferDocument> kNone;
  // With an unreadable manifest there are no documents to start on; its error waits until the
  // entry records have been judged.
  const std::vector<TransferDocument>& documents = manifest ? manifest->documents : kNone;
  OrderedPool<Result<Ok, NativeError>> document_checks(
      documents.size(), std::min<std::size_t>(4, processor_count()), 16,
      [&](std::size_t i) { return check_document(reader, documents[i]); });
  VELMAR_TRY_VOID(entries.next());
  if (!names.contains(kManifestEntry) || !names.contains(kAppStateEntry))
    return fail(invalid("Transfer archive is missing its manifest or app state"));
  if (!manifest) return fail(manifest.error());
  VELMAR_TRY(std::set<std::string> required, validate_manifest(*manifest));
  // Equality works both ways: an entry the manifest does not account for fails just as a declared
  // one that is absent does.
  if (names != required) return fail(invalid("Transfer archive contains missing or unexpected entries"));

  VELMAR_TRY(AppStateEntry app_state, app_state_entry.next());
  VELMAR_TRY_VOID(validate_manifest_hierarchy_against_app_state(*manifest, app_state.value));
  for (std::size_t i = 0; i < documents.size(); ++i) VELMAR_TRY_VOID(document_checks.next());

  // The manifest and the reader are moved out only now that every answer has been taken, because
  // the document checks refer to both.
  TransferInspection inspection{revision, std::move(*manifest), std::move(app_state.text), layout_text(app_state.value),
                                suggested_folder_name(revision)};
  return InspectedTransferArchive{std::move(inspection), std::move(reader), std::move(directory)};
}

// Only the findings leave this function; the reader and the snapshot folder end with `inspected`,
// so an import has to open the archive again or use the function above.
Result<TransferInspection, NativeError> inspect_transfer_archive(const EntryAt& archive, bool require_extension) {
  VELMAR_TRY(InspectedTransferArchive inspected, open_inspected_transfer_archive(archive, require_extension));
  return std::move(inspected.inspection);
}

}  // namespace velmar::transfer
