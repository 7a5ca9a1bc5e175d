/*
 * Admits a project-layout root and brings its interrupted transactions to an end before a command
 * works on it. Authorization checks the path, obtains the grant, and then runs recovery on the
 * canonical root. Recovery takes the root lock first and the app-state lock inside it, and runs
 * its passes in a fixed order until one fails. Two of those passes are callbacks kept in a
 * registry that has its own mutex.
 */
#include "project_layout/layout_gate.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "fs/atomic_write.hpp"
#include "fs/authorize.hpp"
#include "fs/path_locks.hpp"
#include "project_layout/layout_root.hpp"
#include "project_layout/lifecycle_recovery.hpp"
#include "project_layout/no_link_path.hpp"
#include "project_layout/private_transaction.hpp"
#include "support/os_error.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

namespace {

constexpr std::array<GrantRole, 2> kRootRoles{GrantRole::Workspace, GrantRole::Home};

std::mutex passes_mutex;
LayoutRecoveryPasses registered_passes;

// Returns a copy, so the mutex is free again while the passes run and a slow recovery does not
// hold up a registration.
LayoutRecoveryPasses current_passes() {
  std::lock_guard lock(passes_mutex);
  return registered_passes;
}

// Sealed folders carry no transaction prefix any more: all that is left of
// them is their removal, which never blocks the root.
Result<Ok, NativeError> remove_deferred_cleanups(const fs::path& root) {
  // The sealed folders are siblings of the root, not children, which is why the parent folder is
  // synced after a removal. A folder that cannot be removed is logged and left for a later run;
  // only a failed listing is returned as an error.
  VELMAR_TRY(auto sealed, matching_sibling_directories(root, layout_cleanup_prefix(root)));
  for (const auto& folder : sealed) {
    if (int err = remove_tree_nofollow(folder)) {
      std::fprintf(stderr, "Velmar: deferred layout cleanup %s still failed: %s\n", display_path(folder).c_str(),
                   os_error_text(err).c_str());
      continue;
    }
    sync_layout_folder_or_report(root.parent_path(), "Finish deferred Project-layout cleanup");
  }
  return Ok{};
}

}  // namespace

Result<Ok, NativeError> recover_pending_layout_transactions_unlocked(const fs::path& root,
                                                                     const fs::path& app_state_path) {
  // Held until the function returns, so all passes run under one hold of the app-state lock.
  VELMAR_TRY(PathLock app_state_lock, lock_path(app_state_path, "App-state recovery lock is poisoned"));
  const LayoutRecoveryPasses passes = current_passes();
  if (passes.organize) VELMAR_TRY_VOID(passes.organize(root, app_state_path));
  VELMAR_TRY_VOID(remove_deferred_cleanups(root));
  VELMAR_TRY_VOID(recover_pending_lifecycle_transactions_unlocked(root, app_state_path));
  if (passes.layout_journals) VELMAR_TRY_VOID(passes.layout_journals(root, app_state_path));
  return Ok{};
}

void set_layout_recovery_passes(LayoutRecoveryPasses passes) {
  // Replaces both passes at once, so a member left unset in the argument removes the pass
  // registered before.
  std::lock_guard lock(passes_mutex);
  registered_passes = std::move(passes);
}

void set_organize_recovery_pass(LayoutRecoveryPass pass) {
  std::lock_guard lock(passes_mutex);
  registered_passes.organize = std::move(pass);
}

void set_layout_journal_recovery_pass(LayoutRecoveryPass pass) {
  std::lock_guard lock(passes_mutex);
  registered_passes.layout_journals = std::move(pass);
}

Result<Ok, NativeError> recover_pending_layout_transactions(const fs::path& root, const fs::path& app_state_path) {
  // The root is resolved before it is locked, so that different spellings of one folder lead to
  // the same lock. A caller that already holds the root lock uses the unlocked form.
  VELMAR_TRY(fs::path canonical, resolve_root(root));
  VELMAR_TRY(PathLock root_lock, lock_layout_root(canonical));
  return recover_pending_layout_transactions_unlocked(canonical, app_state_path);
}

Result<fs::path, NativeError> authorize_project_layout_root(const StateRegistry& states, std::string_view root_text,
                                                            const AppStatePathFn& app_state_path) {
  const fs::path root{std::string(root_text)};
  VELMAR_TRY_VOID(reject_symlink_managed_root(root));
  struct stat st{};
  // lstat looks at the entry itself, so a link is still seen as one here and can be refused by
  // name below.
  if (::lstat(root.c_str(), &st) != 0) {
    if (errno == ENOENT) return fail(NativeError::not_found(std::string(root_text)));
    return fail(NativeError::io_errno("Inspect project-layout root", root, errno));
  }
  if (S_ISLNK(st.st_mode)) return fail(NativeError::invalid("The Velmar root cannot be a symbolic link"));
  if (!S_ISDIR(st.st_mode)) return fail(NativeError::invalid("The project-layout root must be a directory"));
  VELMAR_TRY(GrantedPath granted, authorize_existing_for_roles(states, root, kRootRoles));
  const fs::path& canonical = granted.path;
  // Asked for only once the root is authorized. The root lock is released again when recovery
  // returns, so the path handed back carries no lock with it.
  VELMAR_TRY(fs::path state_path, app_state_path());
  VELMAR_TRY_VOID(recover_pending_layout_transactions(canonical, state_path));
  return canonical;
}

}  // namespace velmar::project_layout
