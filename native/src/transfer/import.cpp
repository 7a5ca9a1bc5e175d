#include "transfer/import.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "fs/atomic_write.hpp"
#include "fs/conversation_file.hpp"
#include "fs/file_system_flush.hpp"
#include "fs/leftover_sweep.hpp"
#include "fs/path_locks.hpp"
#include "fs/resource_folder.hpp"
#include "fs/granted_path.hpp"
#include "fs/revision.hpp"
#include "fs/staged_folders.hpp"
#include "fs/tree_removal.hpp"
#include "fs/write_kit.hpp"
#include "project_layout/layout_marker.hpp"
#include "support/json_dump.hpp"
#include "transfer/held_inspection.hpp"
#include "transfer/hierarchy.hpp"
#include "transfer/imported_state.hpp"
#include "transfer/inspection.hpp"
#include "transfer/manifest_checks.hpp"
#include "transfer/ordered_pool.hpp"
#include "transfer/portable_paths.hpp"

namespace velmar::transfer {

namespace {

namespace fs = std::filesystem;

// Documents written at once: reading, hashing and writing them overlap.
constexpr std::size_t kWriterThreads = 8;
// The most documents of one folder that one writer takes in a row.
constexpr std::size_t kFolderRun = 128;

// The staging folder of an import killed before it was published, and the
// quarantine of one killed while its abort removed it. Imports may run side
// by side, so only those of processes that no longer exist are swept.
constexpr LeftoverKind kImportLeftovers[] = {{"import", "", true, false}, {"import-abort", "", true, false}};

const TransferSourceRoot* find_root(const TransferManifest& m, std::string_view id) {
  for (const TransferSourceRoot& root : m.roots)
    if (root.id == id) return &root;
  return nullptr;
}

Result<Ok, NativeError> validate_imported_hierarchy_app_state(const TransferManifest& m, const fs::path& destination,
                                                              const Json& state) {
  std::vector<TransferSourceRoot> mapped;
  for (const TransferSourceRoot& root : m.roots) {
    VELMAR_TRY(fs::path place, join_portable(destination, root.archive_prefix));
    mapped.push_back({root.id, display_path(place), root.archive_prefix});
  }
  VELMAR_TRY(auto derived, hierarchy_from_parsed_app_state(state, mapped));
  if (!derived) {
    if (m.hierarchy.empty()) return Ok{};
    return fail(invalid("Imported hierarchy requires an organized schema-v2 project layout"));
  }
  auto listed = m.hierarchy;
  sort_hierarchy_entries(listed);
  if (listed != *derived) return fail(invalid("Imported hierarchy does not match the remapped app state"));
  return Ok{};
}

Result<Ok, NativeError> materialize_transfer_hierarchy(StagedFolders& staging, const fs::path& shown,
                                                      const TransferManifest& m) {
  for (const TransferSourceRoot& root : m.roots) {
    VELMAR_TRY(fs::path dir, join_portable({}, root.archive_prefix));
    VELMAR_TRY(int made, staging.folder(dir, "Create imported source-root directory", shown / dir));
    (void)made;
  }
  std::vector<const TransferHierarchyEntry*> ordered;
  for (const TransferHierarchyEntry& entry : m.hierarchy) ordered.push_back(&entry);
  std::stable_sort(ordered.begin(), ordered.end(), [](const TransferHierarchyEntry* a, const TransferHierarchyEntry* b) {
    return std::count(a->relative_directory.begin(), a->relative_directory.end(), '/') <
           std::count(b->relative_directory.begin(), b->relative_directory.end(), '/');
  });
  for (const TransferHierarchyEntry* entry : ordered) {
    const TransferSourceRoot* root = find_root(m, entry->root_id);
    if (!root) return fail(invalid("Transfer hierarchy has an unknown source root"));
    VELMAR_TRY(fs::path base, join_portable({}, root->archive_prefix));
    VELMAR_TRY(fs::path dir, join_portable(base, entry->relative_directory));
    VELMAR_TRY(int folder, staging.folder(dir, "Create imported hierarchy directory", shown / dir));
    VELMAR_TRY_VOID(validate_layout_id(entry->id));
    const auto kind = entry->kind == TransferHierarchyKind::Project ? project_layout::LayoutMarkerKind::Project
                                                                     : project_layout::LayoutMarkerKind::Group;
    auto bytes = project_layout::marker_bytes(kind, entry->id);
    if (!bytes) return fail(NativeError::invalid("Serialize layout marker: " + bytes.error().text()));
    const std::string marker = project_layout::marker_file_name(kind);
    VELMAR_TRY_VOID(create_new_file(EntryAt{folder, marker, shown / dir / marker}, *bytes,
                                    {"Create imported layout marker", "Write imported layout marker", {}, 0600}));
  }
  return Ok{};
}

// Runs of consecutive documents of one folder, each at most kFolderRun
// long, as [begin, end) in manifest order.
std::vector<std::pair<std::size_t, std::size_t>> folder_runs(const std::vector<TransferDocument>& documents) {
  const auto folder_of = [](const TransferDocument& d) {
    const std::size_t slash = d.relative_path.rfind('/');
    return std::pair<std::string_view, std::string_view>(
        d.root_id ? std::string_view(*d.root_id) : std::string_view(),
        std::string_view(d.relative_path).substr(0, slash == std::string::npos ? 0 : slash));
  };
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (runs.empty() || i - runs.back().first >= kFolderRun ||
        folder_of(documents[i]) != folder_of(documents[runs.back().first]))
      runs.emplace_back(i, i);
    runs.back().second = i + 1;
  }
  return runs;
}

// Documents written several at a time, unflushed: the staged tree is
// flushed once when it is complete. Each writer takes a run of one
// folder's documents: every creation locks its folder, so writers in one
// folder would only wait for each other. The first failure in manifest
// order is the one reported; whatever the others wrote stays inside the
// staging folder, which a failure removes.
Result<Ok, NativeError> materialize_documents(StagedFolders& staging, const fs::path& shown, const TransferManifest& m,
                                              const backup::ZipReader& reader) {
  std::mutex folders;
  const auto write = [&](const TransferDocument& d) -> Result<Ok, NativeError> {
    if (!d.root_id) return fail(invalid("Transfer document has no source root"));
    const TransferSourceRoot* root = find_root(m, *d.root_id);
    if (!root) return fail(invalid("Transfer document has an unknown source root"));
    VELMAR_TRY(fs::path base, join_portable({}, root->archive_prefix));
    VELMAR_TRY(fs::path target, join_portable(base, d.relative_path));
    Result<int, NativeError> folder = [&] {
      std::lock_guard lock(folders);
      return staging.folder(target.parent_path(), "Create imported Markdown directory", shown / target.parent_path());
    }();
    if (!folder) return fail(folder.error());
    // The inspection checked this entry's size and digest in the same
    // private snapshot, which nothing else can write: hashing it again
    // would only find the same bytes.
    ByteBudget::Share held;  // the whole note, until it is written
    VELMAR_TRY(std::string bytes, read_zip_entry(reader, d.archive_path, kEntryLimit, note_read_budget(), held));
    return create_new_file(EntryAt{*folder, target.filename().native(), shown / target}, bytes,
                           {"Create imported Markdown", "Write imported Markdown", {}, 0666, false, {},
                            "Start write-back of imported Markdown"});
  };
  const auto runs = folder_runs(m.documents);
  OrderedPool<Result<Ok, NativeError>> pool(runs.size(), kWriterThreads, kWriterThreads * 2,
                                            [&](std::size_t r) -> Result<Ok, NativeError> {
                                              for (std::size_t i = runs[r].first; i < runs[r].second; ++i)
                                                VELMAR_TRY_VOID(write(m.documents[i]));
                                              return Ok{};
                                            });
  for (std::size_t r = 0; r < runs.size(); ++r) VELMAR_TRY_VOID(pool.next());
  return Ok{};
}

Result<Ok, NativeError> materialize_transfer_companions(StagedFolders& staging, const fs::path& shown,
                                                        const TransferManifest& m) {
  VELMAR_TRY_VOID(validate_companions(m));
  if (m.companions.empty()) return Ok{};
  // The companion's base folder and its owner, relative to the stage.
  auto owner_of = [&](const TransferCompanion& c) -> Result<std::pair<fs::path, fs::path>, NativeError> {
    const TransferSourceRoot* root = find_root(m, c.root_id);
    if (!root) return fail(invalid("Companion has no transfer root"));
    VELMAR_TRY(fs::path base, join_portable({}, root->archive_prefix));
    VELMAR_TRY(fs::path owner, join_portable(base, c.owner_relative_path));
    return std::pair{base, owner};
  };
  // The owner's entry in its staged folder.
  auto owner_at = [&](const fs::path& owner) -> Result<EntryAt, NativeError> {
    VELMAR_TRY(int folder, staging.folder(owner.parent_path(), "Create imported Markdown directory",
                                          shown / owner.parent_path()));
    return EntryAt{folder, owner.filename().native(), shown / owner};
  };
  for (const TransferCompanion& c : m.companions) {
    VELMAR_TRY(auto place, owner_of(c));
    VELMAR_TRY(EntryAt owner, owner_at(place.second));
    VELMAR_TRY(bool conversation, is_conversation_file(owner));
    if (conversation) return fail(invalid("An imported conversation cannot own a companion folder"));
  }
  for (const TransferCompanion& c : m.companions) {
    VELMAR_TRY(auto place, owner_of(c));
    VELMAR_TRY(EntryAt owner_entry, owner_at(place.second));
    VELMAR_TRY(UniqueFd owner, open_regular_file_nofollow_at(owner_entry.dir, owner_entry.name, owner_entry.shown));
    VELMAR_TRY(fs::path dir, join_portable(place.first, c.relative_directory));
    VELMAR_TRY(int folder, staging.folder(dir, "Create imported companion", shown / dir));
    VELMAR_TRY_VOID(create_new_file(EntryAt{folder, resource_files::kMarkerName, shown / dir / resource_files::kMarkerName},
                                    resource_files::kMarkerContent,
                                    {"Create imported companion marker", "Sync imported companion marker", {}, 0666,
                                     true}));
  }
  return Ok{};
}

// The imported tree made in the staging folder and flushed, every file and
// folder of it, so that it is durable the moment the rename makes it
// visible; the staging folder's identity, which the workspace grant must
// name. Nothing reads the stage before it is published, so one flush of its
// file system replaces a flush per file and per folder: thousands of small
// files otherwise wait for the device one journal commit at a time. That
// flush runs after the last write, whatever `beside` (the same file system
// written out early) covered; a failure `beside` took in is answered here
// too, since this flush would no longer be told of it.
Result<EntryIdentity, NativeError> stage_import(const TemporaryDirectory& staging, const TransferManifest& manifest,
                                                const backup::ZipReader& reader, FileSystemFlush& beside) {
  struct stat st{};
  if (::fstat(staging.fd(), &st) != 0)
    return fail(NativeError::io_errno("Create import staging directory", staging.path(), errno));
  UniqueFd root(::fcntl(staging.fd(), F_DUPFD_CLOEXEC, 0));
  if (!root) return fail(NativeError::io_errno("Open directory", staging.path(), errno));
  StagedFolders folders(std::move(root), staging.path());
  VELMAR_TRY_VOID(materialize_transfer_hierarchy(folders, staging.path(), manifest));
  VELMAR_TRY_VOID(materialize_documents(folders, staging.path(), manifest, reader));
  VELMAR_TRY_VOID(materialize_transfer_companions(folders, staging.path(), manifest));
  auto synced = sync_file_system(staging.fd(), staging.path(), "Sync imported Markdown");
  auto written_out = beside.wait();
  if (!synced) return fail(synced.error());
  VELMAR_TRY_VOID(written_out);
  return EntryIdentity::of(st);
}

std::string side_name(std::string_view format_prefix, bool with_pid) {
  std::string name(format_prefix);
  if (with_pid) name += std::to_string(::getpid()) + "-";
  return name + std::to_string(now_millis()) + "-" + std::to_string(transfer_nonce++);
}

Result<fs::path, NativeError> create_recovery_copy(const fs::path& app_state_path, std::string_view previous) {
  if (!app_state_path.has_parent_path()) return fail(invalid("App state has no parent directory"));
  for (int attempt = 0; attempt < 1024; ++attempt) {
    const fs::path candidate = app_state_path.parent_path() / (side_name("appstate.json.pre-import-", false) + ".json");
    auto written = atomic_write_text(candidate, previous, WritePrecondition::absent());
    if (written) return candidate;
    if (written.error().code != NativeError::Code::AlreadyExists) return fail(written.error());
  }
  return fail(invalid("Could not allocate an app-state recovery copy"));
}

void remove_recovery_after_abort(const std::optional<fs::path>& recovery) {
  if (!recovery) return;
  if (::unlink(recovery->c_str()) == 0) {
    if (auto synced = sync_directory(recovery->parent_path()); !synced)
      std::cerr << "Velmar: Remove unused app-state recovery: committed, but its parent directory could not be synced: "
                << synced.error().text() << "\n";
  } else if (errno != ENOENT) {
    std::cerr << "Velmar: failed to remove unused app-state recovery " << display_path(*recovery) << ": "
              << std::strerror(errno) << "\n";
  }
}

// The published folder `name` in the open folder `parent` (shown as
// `parent_path`) removed, only while it is still the one published.
Result<Ok, NativeError> cleanup_published_import_root(int parent, const fs::path& parent_path, const std::string& name,
                                                      const std::string& published) {
  const EntryAt destination{parent, name, parent_path / name};
  VELMAR_TRY(std::string token, entry_token(destination));
  if (token != published) return fail(NativeError::revision_conflict(display_path(destination.shown), token));
  std::string quarantine_name;
  for (int attempt = 0;; ++attempt) {
    if (attempt == 1024) return fail(invalid("Could not allocate an aborted-import quarantine path"));
    quarantine_name = side_name(".velmar-import-abort-", true);
    auto moved = rename_noreplace(destination, EntryAt{parent, quarantine_name, parent_path / quarantine_name});
    if (moved) break;
    if (moved.error().code != NativeError::Code::AlreadyExists) return fail(moved.error());
  }
  const EntryAt quarantine{parent, quarantine_name, parent_path / quarantine_name};
  auto moved_token = entry_token(quarantine);
  if (moved_token && *moved_token == published) {
    if (auto removed = remove_tree_at(parent, quarantine_name, "Remove aborted portable import"); !removed)
      return fail(NativeError::io_errno("Remove aborted portable import", quarantine.shown, removed.error().err));
    sync_directory_fd_after_commit(parent, parent_path, "Remove aborted portable import");
    return Ok{};
  }
  // Someone replaced the folder meanwhile: put it back, touch nothing.
  if (auto back = rename_noreplace(quarantine, destination); !back)
    return fail(NativeError::io_message("Restore changed import after failed cleanup", display_path(quarantine.shown),
                                        "the published import changed during cleanup; restoring it also failed: " +
                                            back.error().text()));
  return fail(NativeError::revision_conflict(display_path(destination.shown),
                                             moved_token ? std::optional(*moved_token) : std::nullopt));
}

NativeError precommit_cleanup_error(NativeError first, const fs::path& destination, const Result<Ok, NativeError>& cleanup) {
  if (cleanup) return first;
  return NativeError::io_message("Abort portable transfer import", display_path(destination),
                                 first.text() + "; cleaning the unpublished import also failed: " + cleanup.error().text());
}

// An archive can come from anyone: its state never pre-authorises an
// application (the list of apps websites may open without asking is
// emptied; left absent it would fall back to a default entry) nor picks the
// handlers for outside links and audio, which fall back to their defaults.
// `state` is one that parse_app_state_text_in_order accepted.
void remove_outside_trust(Json& state) {
  Json& data = state["data"];
  data["trustedApps"] = Json::array();
  data.erase("externalBrowser");
  data.erase("audioPlayer");
}

// The app state the import writes: the archive's at the new places,
// stripped of outside trust and matched against the archive's hierarchy.
Result<std::string, NativeError> imported_state_text(const TransferInspection& inspection, const fs::path& destination) {
  VELMAR_TRY(Json archived, parse_app_state_text_in_order(inspection.app_state_text));
  VELMAR_TRY(Json state, imported_app_state(std::move(archived), inspection.manifest, display_path(destination)));
  remove_outside_trust(state);
  VELMAR_TRY_VOID(validate_imported_hierarchy_app_state(inspection.manifest, destination, state));
  return lossy_dump(state);
}

}  // namespace

Json to_json(const TransferImportReceipt& r) {
  Json j = Json::object();
  j["destinationRoot"] = r.destination_root;
  j["appStateRecoveryPath"] = r.app_state_recovery_path ? Json(*r.app_state_recovery_path) : Json(nullptr);
  j["documentCount"] = r.document_count;
  j["ghostCount"] = r.ghost_count;
  j["importedAt"] = r.imported_at;
  j["restartRequired"] = true;
  return j;
}

Result<TransferImportReceipt, NativeError> apply_transfer_archive_with_access_hooks(const ImportRequest& request,
                                                                                    const ImportAccessHooks& hooks) {
  // Every later step works in this folder, whatever its path leads to by then.
  auto parent_dir = open_entry_at(request.destination_parent, O_RDONLY | O_DIRECTORY);
  if (!parent_dir) return fail(invalid("Import destination parent must be a directory"));
  const int parent = parent_dir->get();
  const fs::path& parent_path = request.destination_parent.shown;
  // Other programs' unwritten data on the file system the import goes to,
  // written out while the archive is taken and staged: the stage's one
  // flush would otherwise wait for all of it.
  FileSystemFlush beside = FileSystemFlush::start(parent, parent_path, "Write out the imported Markdown's file system");
  VELMAR_TRY(InspectedTransferArchive archive, request.held ? request.held->take_or_inspect(request.archive)
                                                             : open_inspected_transfer_archive(request.archive, true));
  const TransferManifest& manifest = archive.inspection.manifest;
  if (archive.inspection.archive_revision != request.expected_archive_revision)
    return fail(NativeError::revision_conflict(display_path(request.archive.shown), archive.inspection.archive_revision));
  const std::string name = archive.inspection.suggested_folder_name;
  const fs::path destination = parent_path / name;
  struct stat st{};
  if (::fstatat(parent, name.c_str(), &st, 0) == 0) return fail(NativeError::already_exists(display_path(destination)));
  // The state to write is made on a thread of its own while the documents
  // are staged. Its refusal is the one reported, ahead of any met
  // meanwhile, as if it had been made first; the stage goes with it.
  OrderedPool<Result<std::string, NativeError>> state_text(
      1, 1, 1, [&](std::size_t) { return imported_state_text(archive.inspection, destination); });
  const auto refused = [&state_text](NativeError error) {
    Result<std::string, NativeError> made = state_text.next();
    return made ? std::move(error) : made.error();
  };

  std::optional<TextSnapshot> previous;
  if (auto current = read_text_snapshot(request.app_state_path)) {
    previous = std::move(*current);
  } else if (current.error().code != NativeError::Code::NotFound) {
    return fail(refused(current.error()));
  }

  for (const LeftoverKind& kind : kImportLeftovers) sweep_leftovers(parent, kind);
  auto staged_folder = TemporaryDirectory::create(parent, parent_path, "import");
  if (!staged_folder) return fail(refused(staged_folder.error()));
  TemporaryDirectory& staging = *staged_folder;
  auto made = stage_import(staging, manifest, archive.reader, beside);
  if (!made) return fail(refused(made.error()));
  VELMAR_TRY(const std::string new_state, state_text.next());
  const EntryAt staged{parent, staging.name(), staging.path()};
  VELMAR_TRY(std::string published, entry_token(staged));
  VELMAR_TRY_VOID(rename_noreplace(staged, EntryAt{parent, name, destination}));
  staging.keep();
  // The import stands only once the app state names it: until then a
  // published folder whose entry may not reach the device is taken back
  // and the import refused, never left for the state to point at.
  if (auto published_entry = sync_directory_fd(parent, parent_path); !published_entry) {
    auto cleanup = cleanup_published_import_root(parent, parent_path, name, published);
    return fail(precommit_cleanup_error(published_entry.error(), destination, cleanup));
  }

  std::optional<fs::path> recovery;
  if (previous) {
    auto copy = create_recovery_copy(request.app_state_path, previous->text);
    if (!copy) {
      auto cleanup = cleanup_published_import_root(parent, parent_path, name, published);
      return fail(precommit_cleanup_error(copy.error(), destination, cleanup));
    }
    recovery = *copy;
  }
  if (auto granted = hooks.grant_workspace(destination, *made); !granted) {
    remove_recovery_after_abort(recovery);
    auto cleanup = cleanup_published_import_root(parent, parent_path, name, published);
    return fail(precommit_cleanup_error(granted.error(), destination, cleanup));
  }
  const WritePrecondition precondition =
      previous ? WritePrecondition::match(previous->revision) : WritePrecondition::absent();
  auto written = atomic_write_text(request.app_state_path, new_state, precondition);
  if (!written) {
    remove_recovery_after_abort(recovery);
    if (auto revoked = hooks.revoke_workspace(destination); !revoked)
      return fail(NativeError::io_message(
          "Abort portable transfer import", display_path(destination),
          written.error().text() + "; revoking temporary imported-document access also failed: " + revoked.error().text() +
              ". The validated Markdown remains at " + display_path(destination)));
    auto cleanup = cleanup_published_import_root(parent, parent_path, name, published);
    return fail(precommit_cleanup_error(written.error(), destination, cleanup));
  }
  TransferImportReceipt receipt;
  receipt.destination_root = display_path(destination);
  if (recovery) receipt.app_state_recovery_path = display_path(*recovery);
  receipt.document_count = manifest.documents.size();
  receipt.ghost_count = manifest.ghosts.size();
  receipt.imported_at = std::to_string(now_millis());
  receipt.written_revision = written->revision;
  if (previous) receipt.previous_text = std::move(previous->text);
  receipt.destination = destination;
  receipt.destination_identity = *made;
  return receipt;
}

Result<Ok, NativeError> rollback_imported_app_state(const fs::path& app_state_path, const TransferImportReceipt& receipt) {
  if (receipt.previous_text) {
    VELMAR_TRY(WriteReceipt restored,
               atomic_write_text(app_state_path, *receipt.previous_text, WritePrecondition::match(receipt.written_revision)));
    (void)restored;
    return Ok{};
  }
  VELMAR_TRY(PathLock lock, lock_path(app_state_path, "App-state rollback lock is poisoned"));
  VELMAR_TRY(std::optional<std::string> current, file_revision_if_exists(app_state_path));
  if (current != receipt.written_revision)
    return fail(NativeError::revision_conflict(display_path(app_state_path), current));
  if (::unlink(app_state_path.c_str()) != 0)
    return fail(NativeError::io_errno("Rollback imported app state", app_state_path, errno));
  sync_directory_after_commit(app_state_path.parent_path(), "Rollback imported app state");
  return Ok{};
}

}  // namespace velmar::transfer
