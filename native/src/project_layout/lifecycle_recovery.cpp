/*
 * Brings the leftover lifecycle transaction folders of a root to an end, one after another. A
 * folder without a journal never started and is cleared away. Otherwise the journal is read,
 * parsed and validated, and the current revision of the app state decides whether the transaction
 * is finished or rolled back. An error result can also be a notice that the work is done but a
 * folder with other files was kept. No lock is taken here, so the caller must already hold the one
 * from lock_layout_root.
 */
#include "project_layout/lifecycle_recovery.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fs/atomic_write.hpp"
#include "fs/fs_step.hpp"
#include "fs/revision.hpp"
#include "project_layout/create_rollback.hpp"
#include "project_layout/delete_finalize.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/kept_folder.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/lifecycle_journal.hpp"
#include "project_layout/lifecycle_journal_checks.hpp"
#include "project_layout/no_link_path.hpp"
#include "project_layout/private_transaction.hpp"
#include "support/unique_fd.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;
using Kind = LifecycleTransactionKind;

namespace {

// The names of an open directory, `.` and `..` left out; errno on failure.
struct Listing {
  std::vector<std::string> names;
  int list_error = 0;  // opening the listing failed
  int read_error = 0;  // reading an entry failed
};
Listing list_directory(int dir) {
  Listing out;
  // closedir also closes the descriptor given to fdopendir, so a duplicate is handed over and
  // `dir` stays open for the caller.
  int fd = ::dup(dir);
  if (fd < 0) return {{}, errno, 0};
  DIR* d = ::fdopendir(fd);
  if (!d) {
    // errno is saved before close can change it. fdopendir takes the descriptor over only on
    // success, so on failure it must be closed here.
    out.list_error = errno;
    ::close(fd);
    return out;
  }
  // The duplicate shares its offset with `dir`, which an earlier listing may
  // have left at the end.
  ::rewinddir(d);
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    dirent* ent = ::readdir(d);
    if (!ent) {
      out.read_error = errno;
      break;
    }
    std::string_view name = ent->d_name;
    if (name != "." && name != "..") out.names.emplace_back(name);
  }
  ::closedir(d);
  return out;
}

// The two operation names let the error say whether opening or reading the listing failed. Names
// gathered before a read error are dropped, so a partial list is not taken for a whole one.
Result<std::vector<std::string>, NativeError> list_names(int dir, const fs::path& shown, const char* list_operation,
                                                         const char* read_operation) {
  Listing listing = list_directory(dir);
  if (listing.list_error) return fail(NativeError::io_errno(list_operation, shown, listing.list_error));
  if (listing.read_error) return fail(NativeError::io_errno(read_operation, shown, listing.read_error));
  return std::move(listing.names);
}

Result<UniqueFd, NativeError> open_directory_at(int parent, const std::string& name, const fs::path& shown,
                                                const char* operation) {
  // O_NOFOLLOW and O_DIRECTORY make the open fail on a link or a plain file, even when the entry
  // was exchanged after stat_at looked at it.
  UniqueFd dir(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return fail(NativeError::io_errno(operation, shown, errno));
  return dir;
}

Result<struct stat, NativeError> stat_at(int dir, const std::string& name, const fs::path& shown,
                                         const char* operation) {
  struct stat st{};
  // Describes a link itself and not its target, so a link passes neither the S_ISREG nor the
  // S_ISDIR test in classify_unstarted.
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return fail(NativeError::io_errno(operation, shown, errno));
  return st;
}

Result<Ok, NativeError> unlink_at(int dir, const std::string& name, int flags, const fs::path& shown,
                                  const char* operation) {
  // With flags 0 a file is removed, with AT_REMOVEDIR a folder, and the system refuses the latter
  // while the folder still has entries. Callers must therefore empty it first.
  if (int err = fs_step(operation, [&] { return sys_errno([&] { return ::unlinkat(dir, name.c_str(), flags); }); }))
    return fail(NativeError::io_errno(operation, shown, err));
  return Ok{};
}

bool is_stage_file(std::string_view name) {
  // The macOS Finder creates .DS_Store by itself, so its presence does not make the staging count
  // as holding a user's files.
  return name == ".DS_Store" || name == ".velmar-group.json" || name == ".velmar-project.json";
}

// What a folder without a published journal holds.
enum class Unstarted {
  SafelyEmpty,      // an unpublished journal and a creation's staging
  UserFilesStaged,  // the same, but the staging received other files
  Foreign,          // anything else
};

// The folder's entries as inspected, and what they make it.
struct UnstartedContents {
  std::vector<std::string> names;
  Unstarted found = Unstarted::SafelyEmpty;
};

Result<UnstartedContents, NativeError> classify_unstarted(int dir, const fs::path& folder) {
  UnstartedContents out;
  VELMAR_TRY(out.names, list_names(dir, folder, "Inspect unstarted lifecycle transaction",
                                   "Read unstarted lifecycle transaction"));
  // This pass only looks; nothing is removed until all entries are classified. A foreign entry
  // ends the scan at once, whereas UserFilesStaged lets it go on, since a foreign entry may still
  // follow and outweighs it. An empty folder stays SafelyEmpty.
  for (const auto& name : out.names) {
    const fs::path entry = folder / name;
    VELMAR_TRY(struct stat st, stat_at(dir, name, entry, "Inspect unstarted lifecycle entry"));
    // The type counts as well as the name: a link or folder bearing the preparing name falls
    // through to the foreign case.
    if (name == kLifecycleJournalPreparingName && S_ISREG(st.st_mode)) continue;
    if (name != kStagedDirectoryName || !S_ISDIR(st.st_mode)) {
      out.found = Unstarted::Foreign;
      return out;
    }
    VELMAR_TRY(UniqueFd stage, open_directory_at(dir, name, entry, "Read unjournaled lifecycle stage"));
    VELMAR_TRY(auto inner, list_names(stage.get(), entry, "Read unjournaled lifecycle stage",
                                      "Read unjournaled lifecycle entry"));
    for (const auto& staged : inner) {
      VELMAR_TRY(struct stat sst, stat_at(stage.get(), staged, entry / staged, "Inspect unjournaled lifecycle entry"));
      // A folder inside the staging counts as user content even if it bears a marker's name.
      if (!S_ISREG(sst.st_mode) || !is_stage_file(staged)) out.found = Unstarted::UserFilesStaged;
    }
  }
  return out;
}

NativeError kept_stage_notice(const fs::path& kept) {
  return transaction_recovery_error(kept,
                                    "the interrupted layout creation had not started, but its staging folder had "
                                    "received other files meanwhile, so it was kept as an ordinary folder");
}

// The user's files in the staging of a creation that never started are
// never removed and never block the root: the staging folder is kept beside
// the root, the rest goes as for any unstarted folder, and the keep is told
// once.
Result<Ok, NativeError> remove_unstarted(const fs::path& root, const fs::path& folder) {
  VELMAR_TRY(UniqueFd dir, open_layout_folder(folder, "Inspect unstarted lifecycle transaction"));
  VELMAR_TRY(UnstartedContents contents, classify_unstarted(dir.get(), folder));
  if (contents.found == Unstarted::Foreign)
    return fail(transaction_recovery_error(folder, "the lifecycle recovery artifact has no journal and is not safely empty"));
  std::optional<fs::path> kept;
  if (contents.found == Unstarted::UserFilesStaged) {
    // `..` is opened from the held descriptor, so it is the actual parent even if the path has
    // come to name something else.
    UniqueFd parent(::openat(dir.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return fail(NativeError::io_errno("Open directory", folder.parent_path(), errno));
    VELMAR_TRY(kept, keep_unstarted_stage(dir.get(), folder, kStagedDirectoryName, parent.get(), root));
  }
  // Only what was inspected is removed: an entry that appeared since stays,
  // and the folder with it.
  for (const auto& name : contents.names) {
    const fs::path entry = folder / name;
    // The list of names is older than the keep. Without this skip the loop would go on to the
    // staging folder that was just set aside for the user.
    if (name == kStagedDirectoryName && kept) continue;
    if (name != kStagedDirectoryName) {
      VELMAR_TRY_VOID(unlink_at(dir.get(), name, 0, entry, "Remove incomplete lifecycle journal"));
      continue;
    }
    VELMAR_TRY(UniqueFd stage, open_directory_at(dir.get(), name, entry, "Read unjournaled lifecycle stage"));
    VELMAR_TRY(auto inner, list_names(stage.get(), entry, "Read unjournaled lifecycle stage",
                                      "Read unjournaled lifecycle entry"));
    for (const auto& staged : inner)
      VELMAR_TRY_VOID(unlink_at(stage.get(), staged, 0, entry / staged, "Remove unjournaled lifecycle entry"));
    VELMAR_TRY_VOID(unlink_at(dir.get(), name, AT_REMOVEDIR, entry, "Remove unjournaled lifecycle stage"));
  }
  // The parent is reached through `dir`, so it must be opened before `dir` is reset. The folder is
  // then removed by name from that parent.
  UniqueFd parent(::openat(dir.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return fail(NativeError::io_errno("Open directory", folder.parent_path(), errno));
  dir.reset();
  VELMAR_TRY_VOID(unlink_at(parent.get(), folder.filename().native(), AT_REMOVEDIR, folder,
                            "Remove unstarted lifecycle transaction"));
  sync_directory_fd_after_commit(parent.get(), folder.parent_path(), "Remove unstarted layout lifecycle transaction");
  // The transaction folder is already gone here, so this error is a notice and the next pass does
  // not meet the folder again.
  if (kept) return fail(kept_stage_notice(*kept));
  return Ok{};
}

Result<std::string, NativeError> read_journal(UniqueFd file, const fs::path& path) {
  const auto too_large = [] {
    return NativeError::limit_reached("layout transaction journals are limited to " + std::to_string(kJournalLimit) +
                                      " bytes");
  };
  struct stat st{};
  if (::fstat(file.get(), &st) != 0) return fail(NativeError::io_errno("Inspect layout lifecycle journal", path, errno));
  // Refuses an oversized file before any of it is read. The loop below counts again, because the
  // file may grow after fstat.
  if (static_cast<std::uint64_t>(st.st_size) > kJournalLimit) return fail(too_large());
  std::string bytes;
  char buf[65536];
  while (bytes.size() <= kJournalLimit) {
    // Asks for at most one byte beyond the limit. Once 67108864 bytes are in, the next read
    // requests a single byte: none means the file ends exactly at the limit, one means it is too
    // large.
    ssize_t n = ::read(file.get(), buf, std::min(sizeof buf, kJournalLimit + 1 - bytes.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(NativeError::io_errno("Read layout lifecycle journal", path, errno));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  if (bytes.size() > kJournalLimit) return fail(too_large());
  return bytes;
}

Result<KeptFolder, NativeError> resolve_journalled(const fs::path& root, const fs::path& app_state_path,
                                           const fs::path& folder, const LifecycleTransactionJournal& j) {
  // The recorded folders are verified before either branch below changes anything. A mismatch
  // stops recovery and leaves the transaction folder in place with its journal.
  for (const auto& m : j.directory_metadata)
    VELMAR_TRY_VOID(verify_directory_entry_identity(fs::path(m.path), m.identity));
  VELMAR_TRY(UniqueFd state, open_regular_file_nofollow(app_state_path));
  VELMAR_TRY(std::string current, revision_for_open_file(std::move(state), app_state_path));
  const bool create = j.kind == Kind::CreateProject || j.kind == Kind::CreateGroup;
  // The app state is the commit point. At the new revision the transaction took effect, so a
  // deletion is carried to its end and a creation is only verified.
  if (current == j.new_app_state_revision) {
    if (!create) return finalize_committed_lifecycle_delete(root, folder, j);
    VELMAR_TRY_VOID(verify_committed_lifecycle_create(root, folder, j));
    // An empty KeptFolder tells recover_folder that there is nothing to report.
    return KeptFolder();
  }
  // At the old revision the change never took effect, so it is rolled back. Validation has made
  // sure the two revisions differ, so no state can match both branches.
  if (current == j.expected_app_state_revision) {
    if (create) return rollback_uncommitted_lifecycle_create(root, app_state_path, folder, j);
    VELMAR_TRY_VOID(rollback_uncommitted_lifecycle_delete(root, app_state_path, folder, j));
    return KeptFolder();
  }
  // With a third revision neither finishing nor undoing is justified, so nothing is changed and
  // the journal stays for a later pass.
  return fail(transaction_recovery_error(
      folder, "appstate.json matches neither the pre-lifecycle nor committed revision (current " + current + ")"));
}

NativeError kept_folder_notice(const fs::path& kept, const LifecycleTransactionJournal& j) {
  const bool create = j.kind == Kind::CreateProject || j.kind == Kind::CreateGroup;
  const bool project = j.kind == Kind::CreateProject || j.kind == Kind::DeleteProject;
  // A creation is always worded as undone and a deletion as finished, because resolve_journalled
  // returns an empty KeptFolder for a committed creation and for a rolled-back deletion. A
  // DeleteGroup journal thus reads "the interrupted Group deletion was finished".
  return transaction_recovery_error(
      kept, fill("the interrupted {} {} was {}, but its folder had received other files meanwhile, so it was kept as "
                 "an ordinary folder",
                 {project ? "Project" : "Group", create ? "creation" : "deletion", create ? "undone" : "finished"}));
}

Result<Ok, NativeError> recover_folder(const fs::path& root, const fs::path& app_state_path, const fs::path& folder) {
  const fs::path journal_path = folder / kLifecycleJournalName;
  auto opened = open_layout_file(journal_path);
  if (!opened) {
    // Only a missing journal means the transaction never started. Any other open error, such as
    // denied access, proves nothing of the kind, so it is passed on and nothing is removed.
    if (opened.error().code == NativeError::Code::NotFound) return remove_unstarted(root, folder);
    return fail(std::move(opened).error());
  }
  VELMAR_TRY(std::string bytes, read_journal(std::move(*opened), journal_path));
  auto parsed = parse_lifecycle_journal(bytes);
  if (!parsed)
    return fail(transaction_recovery_error(folder, "the lifecycle transaction journal is malformed: " + parsed.error()));
  // Parsing has proved the form only. This must come before resolve_journalled, which works on the
  // paths and tokens the journal names.
  VELMAR_TRY_VOID(validate_lifecycle_journal(root, folder, *parsed));
  VELMAR_TRY(KeptFolder kept, resolve_journalled(root, app_state_path, folder, *parsed));
  // A cleanup that leaves something behind is logged and not returned: the transaction itself is
  // resolved, and an error would stop the pass over a mere remainder.
  if (auto leftover = cleanup_private_transaction(root, folder))
    std::fprintf(stderr, "Velmar: recovered lifecycle transaction cleanup remains at %s\n",
                 display_path(*leftover).c_str());
  // The transaction is resolved, so this is told once; the page shows it as
  // it shows any recovery answer, and the next pass goes on past it.
  if (kept) return fail(kept_folder_notice(*kept, *parsed));
  return Ok{};
}

}  // namespace

Result<Ok, NativeError> recover_pending_lifecycle_transactions_unlocked(const fs::path& root,
                                                                        const fs::path& app_state_path) {
  VELMAR_TRY(auto folders, matching_sibling_directories(root, lifecycle_transaction_prefix(root)));
  // The first error ends the pass and leaves the later folders untouched. A kept-folder notice
  // does so too: with folders A and B, if A reports a kept folder, B waits for the next pass.
  for (const auto& folder : folders) VELMAR_TRY_VOID(recover_folder(root, app_state_path, folder));
  return Ok{};
}

}  // namespace velmar::project_layout
