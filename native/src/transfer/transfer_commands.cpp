#include "transfer/transfer_commands.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <tuple>

#include <boost/asio/post.hpp>

#include "fs/authorize.hpp"
#include "fs/batch_authorize.hpp"
#include "fs/file_dialog.hpp"
#include "fs/path_extension.hpp"
#include "fs/path_locks.hpp"
#include "fs/pickers.hpp"
#include "fs/pool_task.hpp"
#include "fs/revision.hpp"
#include "support/json_dump.hpp"
#include "support/processor_count.hpp"
#include "transfer/export.hpp"
#include "transfer/front_matter_head.hpp"
#include "transfer/held_inspection.hpp"
#include "transfer/hierarchy.hpp"
#include "transfer/import.hpp"
#include "transfer/inspection.hpp"
#include "transfer/inventory.hpp"
#include "transfer/ordered_pool.hpp"

namespace velmar::transfer {

namespace {

namespace fs = std::filesystem;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using project_layout::AppStatePathFn;

constexpr std::array<GrantRole, 1> kArchiveRoles{GrantRole::BackupDestination};
constexpr std::array<GrantRole, 1> kImportParentRoles{GrantRole::TransferDestination};
constexpr std::array<GrantRole, 4> kSnapshotRoles{GrantRole::Workspace, GrantRole::Home, GrantRole::SingleFile,
                                                  GrantRole::LocalResource};

// A list of records decoded one by one; the first that does not decode
// fails the whole argument with the bridge's text.
template <class T, class Decode>
Result<std::vector<T>, std::string> decode_list(const nlohmann::json& list, const char* key, const char* command,
                                                Decode decode) {
  std::vector<T> out;
  for (const auto& item : list) {
    auto decoded = decode(item);
    if (!decoded)
      return fail("invalid args `" + std::string(key) + "` for command `" + command + "`: " + decoded.error());
    out.push_back(std::move(*decoded));
  }
  return out;
}

// The page's preconditions at their canonical paths, the first refusal in
// the page's order answering. A path the export opened beneath its granted
// root is canonical already: only its grant is checked, here, which costs
// less than handing it to a thread. The others are resolved a few at a time.
Result<std::vector<ResolvedPrecondition>, NativeError> resolve_preconditions(
    const StateRegistry& states, const std::vector<TransferDocumentPrecondition>& preconditions,
    const std::function<bool(const std::string&)>& opened) {
  std::vector<std::size_t> unopened;
  for (std::size_t i = 0; i < preconditions.size(); ++i)
    if (!opened(preconditions[i].source_path)) unopened.push_back(i);
  const std::size_t threads = std::min<std::size_t>(4, processor_count());
  OrderedPool<Result<fs::path, NativeError>> resolved(
      unopened.size(), threads, threads * 8, [&](std::size_t i) -> Result<fs::path, NativeError> {
        VELMAR_TRY(GrantedPath granted,
                   authorize_existing_for_roles(states, preconditions[unopened[i]].source_path, kDocumentRoles));
        return std::move(granted.path);
      });
  std::vector<ResolvedPrecondition> out;
  out.reserve(preconditions.size());
  std::size_t next_unopened = 0;
  for (std::size_t i = 0; i < preconditions.size(); ++i) {
    const TransferDocumentPrecondition& p = preconditions[i];
    if (next_unopened < unopened.size() && unopened[next_unopened] == i) {
      ++next_unopened;
      VELMAR_TRY(fs::path path, resolved.next());
      out.emplace_back(std::move(path), p.sha256);
      continue;
    }
    fs::path path = p.source_path;
    VELMAR_TRY_VOID(authorize_opened_for_roles(states, path, kDocumentRoles));
    out.emplace_back(std::move(path), p.sha256);
  }
  return out;
}

boost::asio::awaitable<Answer> export_command(CommandContext& ctx, CommandArgs args, AppStatePathFn app_state_path) {
  constexpr const char* kName = "export_transfer_archive_v1";
  auto roots = decode_list<TransferSourceRoot>(args.json("sourceRoots"), "sourceRoots", kName, decode_source_root);
  if (!roots) co_return catalogue::answer_error_text(roots.error());
  auto preconditions = decode_list<TransferDocumentPrecondition>(args.json("documentPreconditions"),
                                                                 "documentPreconditions", kName, decode_precondition);
  if (!preconditions) co_return catalogue::answer_error_text(preconditions.error());
  auto ghosts = decode_list<TransferGhost>(args.json("resourceGhosts"), "resourceGhosts", kName, decode_ghost);
  if (!ghosts) co_return catalogue::answer_error_text(ghosts.error());
  // What the command held is freed on the blocking pool beside the rest of
  // the export and its answer, not before the answer.
  auto let_go = [&pool = ctx.runtime().blocking_pool()](std::shared_ptr<void> held) {
    boost::asio::post(pool, [held = std::move(held)]() mutable { held.reset(); });
  };
  auto body = [&states = ctx.states(), roots = std::move(*roots), standalone = args.texts("standaloneMarkdownPaths"),
               preconditions = std::move(*preconditions), ghosts = std::move(*ghosts),
               expected = args.text("expectedAppStateRevision"), portable = args.text("portableAppStateText"),
               destination = args.text("destination"), app_state_path, let_go]() mutable -> Result<Json, NativeError> {
    ExportRequest request;
    VELMAR_TRY(request.destination, authorize_existing_or_create_for_roles(states, destination, kArchiveRoles));
    for (const TransferSourceRoot& root : roots) {
      VELMAR_TRY(GrantedPath granted, authorize_existing_for_roles(states, root.source_path, kDocumentRoles));
      request.roots.emplace_back(root, granted.path);
    }
    for (const std::string& path : standalone) {
      VELMAR_TRY(GrantedPath granted, authorize_existing_for_roles(states, path, kDocumentRoles));
      request.standalone.push_back(granted.path);
    }
    bool asked = false;
    request.preconditions = [&](const auto& opened) {
      asked = true;
      return resolve_preconditions(states, preconditions, opened);
    };
    request.expected_app_state_revision = std::move(expected);
    request.portable_app_state_text = std::move(portable);
    request.ghosts = std::move(ghosts);
    request.let_go = let_go;
    auto receipt = [&]() -> Result<TransferExportReceipt, NativeError> {
      VELMAR_TRY(request.app_state_path, app_state_path());
      return export_transfer_archive(request);
    }();
    if (!receipt && !asked) {
      // The export stopped before it reached the documents' grants: a
      // refusal among them still answers first, as the page expects.
      VELMAR_TRY(auto resolved, resolve_preconditions(states, preconditions, [](const std::string&) { return false; }));
      (void)resolved;
    }
    Result<Json, NativeError> answer = receipt ? Result<Json, NativeError>(to_json(*receipt)) : fail(receipt.error());
    let_go(std::make_shared<std::tuple<ExportRequest, std::vector<TransferDocumentPrecondition>>>(
        std::move(request), std::move(preconditions)));
    return answer;
  };
  let_go(std::make_shared<CommandArgs>(std::move(args)));
  co_return co_await answer_from_pool(ctx, "Portable transfer export task", std::move(body));
}

// The inspected archive stays held for the import that usually follows;
// the one held before goes first, whatever this inspection finds.
boost::asio::awaitable<Answer> inspect_command(CommandContext& ctx, CommandArgs args, std::shared_ptr<HeldInspection> held) {
  auto body = [&states = ctx.states(), path = args.text("archivePath"), held]() -> Result<Json, NativeError> {
    held->release();
    VELMAR_TRY(GrantedPath archive, authorize_existing_for_roles(states, path, kArchiveRoles));
    VELMAR_TRY(InspectedTransferArchive inspected, open_inspected_transfer_archive(archive.at(), true));
    Json reply = to_json(inspected.inspection);
    held->hold(std::move(inspected));
    return reply;
  };
  co_return co_await answer_from_pool(ctx, "Portable transfer inspection task", std::move(body));
}

boost::asio::awaitable<Answer> release_command(CommandContext& ctx, std::shared_ptr<HeldInspection> held) {
  auto body = [held]() -> Result<Json, NativeError> {
    held->release();
    return Json::object();
  };
  co_return co_await answer_from_pool(ctx, "Portable transfer release task", std::move(body));
}

// The grant steps around an import: the imported folder is granted for
// Home once the import stands, and the narrower grants are withdrawn.
Result<Json, NativeError> import_authorized(StateRegistry& states, const std::string& archive_path,
                                            const std::string& expected, const std::string& parent_path,
                                            const AppStatePathFn& app_state_path,
                                            HeldInspection& held) {
  VELMAR_TRY(GrantedPath archive, authorize_existing_for_roles(states, archive_path, kArchiveRoles));
  VELMAR_TRY(GrantedPath parent, authorize_existing_for_roles(states, parent_path, kImportParentRoles));
  VELMAR_TRY(fs::path state_path, app_state_path());
  auto registry = states.try_get<GrantRegistry>();
  if (!registry) return fail(NativeError::invalid("Native grant registry is unavailable"));
  // Grants are recorded and withdrawn under the paths as authorized, never
  // resolved again: a folder swapped for a link since then must not move them.
  ImportAccessHooks hooks{
      [&registry](const fs::path& path, EntryIdentity folder) -> Result<Ok, NativeError> {
        VELMAR_TRY(auto selection, registry->grant_trusted_folder(GrantRole::Workspace, path, folder));
        (void)selection;
        return Ok{};
      },
      [&registry](const fs::path& path) { return registry->revoke_trusted_exact(GrantRole::Workspace, path); }};
  auto receipt = apply_transfer_archive_with_access_hooks(
      {archive.at(), expected, parent.at(), state_path, &held}, hooks);
  if (!receipt) {
    (void)registry->revoke_trusted_exact(GrantRole::TransferDestination, parent.path);
    return fail(receipt.error());
  }
  auto home = registry->grant_trusted_folder(GrantRole::Home, receipt->destination, receipt->destination_identity);
  if (home) {
    (void)registry->revoke_trusted_exact(GrantRole::Workspace, receipt->destination);
    (void)registry->revoke_trusted_exact(GrantRole::TransferDestination, parent.path);
    return to_json(*receipt);
  }
  const std::string e = home.error().text();
  const std::string root = receipt->destination_root;
  std::string message;
  if (auto rolled_back = rollback_imported_app_state(state_path, *receipt)) {
    if (auto revoked = registry->revoke_trusted_exact(GrantRole::Workspace, receipt->destination))
      message = e + "; the prior app state was restored. Imported Markdown remains recoverable at " + root;
    else
      message = e + "; the prior app state was restored, but its imported Workspace grant could not be removed: " +
                revoked.error().text() + ". Imported Markdown remains recoverable at " + root;
  } else {
    message = e + "; restoring the prior app state also failed: " + rolled_back.error().text() +
              ". Imported Markdown remains at " + root + ", and its narrow Workspace grant was retained for safe recovery";
  }
  (void)registry->revoke_trusted_exact(GrantRole::TransferDestination, parent.path);
  return fail(NativeError::io_message("Persist imported Home access", display_path(parent.path), message));
}

boost::asio::awaitable<Answer> import_command(CommandContext& ctx, CommandArgs args, AppStatePathFn app_state_path,
                                              std::shared_ptr<HeldInspection> held) {
  auto body = [&states = ctx.states(), archive = args.text("archivePath"), expected = args.text("expectedArchiveRevision"),
               parent = args.text("destinationParent"), app_state_path, held]() -> Result<Json, NativeError> {
    Result<Json, NativeError> answer = import_authorized(states, archive, expected, parent, app_state_path, *held);
    // An import refused before it reached the archive did not take the held
    // one: it is let go all the same, as the page asks for no other.
    held->release();
    return answer;
  };
  co_return co_await answer_from_pool(ctx, "Portable transfer import task", std::move(body));
}

boost::asio::awaitable<Answer> picker(CommandContext& ctx, std::string task, FileDialogRequest request, GrantRole role) {
  auto body = [&states = ctx.states(), request = std::move(request), role]() -> Result<Json, NativeError> {
    auto dialogs = states.try_get<FileDialogs>();
    if (!dialogs) return fail(NativeError::invalid("File dialogs are unavailable"));
    auto choice = dialogs->show(request);
    if (!choice || choice->empty()) return Json(nullptr);
    VELMAR_TRY(auto selection, register_native_selection(states, role, choice->front()));
    return to_json(selection);
  };
  co_return co_await answer_from_pool(ctx, std::move(task), std::move(body));
}

// One Markdown file as the export and the layout changes read it: under its
// path's lock, so a write of ours is never seen half done.
struct Snapshot {
  std::string source_path;
  std::string text;
  std::string revision;
};

// The whole text, for the layout changes: each entry is the single read's
// answer under the path asked for.
void whole_text(std::string&) {}

// The text is cut by `keep` while the whole of it is still held within the
// readers' budget.
Result<Snapshot, NativeError> read_snapshot(Result<GrantedPath, NativeError> authorized,
                                            void (*keep)(std::string& text)) {
  VELMAR_TRY(GrantedPath file, std::move(authorized));
  if (!is_markdown_path(file.path) || path_is_inside_app_bundle(file.path))
    return fail(NativeError::invalid("Transfer sources must be Markdown files outside application bundles"));
  VELMAR_TRY(PathLock lock, lock_path(file.path, "Transfer Markdown read lock is poisoned"));
  struct stat st{};
  ByteBudget::Share held;
  VELMAR_TRY(TextSnapshot snapshot, read_text_snapshot(file.at(), st, note_read_budget(), held));
  keep(snapshot.text);
  return Snapshot{display_path(file.path), std::move(snapshot.text), std::move(snapshot.revision)};
}

Json snapshot_json(Snapshot snapshot) {
  Json reply = Json::object();
  reply["sourcePath"] = std::move(snapshot.source_path);
  reply["text"] = std::move(snapshot.text);
  reply["revision"] = std::move(snapshot.revision);
  return reply;
}

boost::asio::awaitable<Answer> snapshot_command(CommandContext& ctx, CommandArgs args) {
  auto body = [&states = ctx.states(), path = args.text("path")]() -> Result<Json, NativeError> {
    VELMAR_TRY(Snapshot snapshot, read_snapshot(authorize_existing_for_roles(states, path, kSnapshotRoles), whole_text));
    return snapshot_json(std::move(snapshot));
  };
  co_return co_await answer_from_pool(ctx, "Transfer Markdown read task", std::move(body));
}

// Many snapshots in one call, so the page pays one round trip per batch
// instead of one per note. The paths are read on a few threads, each
// snapshot's text cut by `keep` there; `take` is handed each path's
// snapshot or error in order, until the texts kept are large, and the page
// asks again for the paths after the last one answered.
constexpr std::size_t kMaxSnapshotBatchPaths = 1000;
constexpr std::size_t kSnapshotBatchBytes = std::size_t{8} << 20;

using TakeSnapshot = std::function<void(std::size_t i, Result<Snapshot, NativeError> read)>;

Result<Ok, NativeError> check_batch_size(const std::vector<std::string>& paths) {
  if (paths.size() > kMaxSnapshotBatchPaths)
    return fail(NativeError::limit_reached("snapshot batches are limited to " +
                                           std::to_string(kMaxSnapshotBatchPaths) + " paths"));
  return Ok{};
}

// With `listed`, what a listing that walked down to the paths read of them
// and kept, texts cut already and grants checked: those are not read again.
void read_snapshots(const StateRegistry& states, const std::vector<std::string>& paths, void (*keep)(std::string& text),
                    const TakeSnapshot& take, std::vector<ListedNote>* listed = nullptr) {
  std::vector<std::size_t> unread;
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (!listed || !(*listed)[i].read) unread.push_back(i);
  const std::size_t threads = std::min<std::size_t>(4, processor_count());
  // Most paths are canonical already: those need no realpath (see BatchAuthorizer).
  BatchAuthorizer authorizer(states, kSnapshotRoles);
  OrderedPool<Result<Snapshot, NativeError>> pool(unread.size(), threads, threads * 2, [&](std::size_t k) {
    return read_snapshot(authorizer.existing(paths[unread[k]]), keep);
  });
  std::size_t bytes = 0, next_unread = 0;
  for (std::size_t i = 0; i < paths.size() && bytes < kSnapshotBatchBytes; ++i) {
    Result<Snapshot, NativeError> read = [&]() -> Result<Snapshot, NativeError> {
      if (next_unread < unread.size() && unread[next_unread] == i) {
        ++next_unread;
        return pool.next();
      }
      TextSnapshot& kept = *(*listed)[i].read;
      return Snapshot{paths[i], std::move(kept.text), std::move(kept.revision)};
    }();
    if (read) bytes += read->text.size();
    take(i, std::move(read));
  }
}

Result<Json, NativeError> snapshots_answer(const StateRegistry& states, const std::vector<std::string>& paths) {
  VELMAR_TRY_VOID(check_batch_size(paths));
  Json reply = Json::array();
  read_snapshots(states, paths, whole_text, [&](std::size_t i, Result<Snapshot, NativeError> read) {
    Json entry = Json::object();
    entry["path"] = paths[i];
    if (read) {
      entry.update(snapshot_json(std::move(*read)));
    } else {
      entry["error"] = read.error().to_json();
    }
    reply.push_back(std::move(entry));
  });
  return reply;
}

// Only the front-matter block, for the export plan: the rest of a note
// tells the plan nothing.
void front_matter_only(std::string& text) {
  auto head = front_matter_head(text);
  text = head ? std::string(*head) : std::string();
}

// The export plan's batch in one text of a line per path answered, in
// order: most notes have no front matter and are found at the path asked
// for, and their line is just their revision; any other note's line is a
// JSON object of its sourcePath, revision and head, or of its error. One
// text costs the bridge and the page almost nothing per note, where an
// object per note cost more than reading it.
std::string head_lines(const StateRegistry& states, const std::vector<std::string>& paths,
                       std::vector<ListedNote>* listed = nullptr) {
  std::string lines;
  lines.reserve(paths.size() * 65);
  read_snapshots(states, paths, front_matter_only, [&](std::size_t i, Result<Snapshot, NativeError> read) {
    if (read && read->text.empty() && read->source_path == paths[i]) {
      lines += read->revision;
    } else if (read) {
      Json entry = Json::object();
      entry["sourcePath"] = std::move(read->source_path);
      entry["revision"] = std::move(read->revision);
      if (!read->text.empty()) entry["head"] = std::move(read->text);
      lines += lossy_dump(entry);
    } else {
      lines += lossy_dump(Json{{"error", read.error().to_json()}});
    }
    lines += '\n';
  }, listed);
  return lines;
}

Result<Json, NativeError> heads_answer(const StateRegistry& states, const std::vector<std::string>& paths) {
  VELMAR_TRY_VOID(check_batch_size(paths));
  Json reply = Json::object();
  reply["lines"] = head_lines(states, paths);
  return reply;
}

boost::asio::awaitable<Answer> batch_command(CommandContext& ctx, CommandArgs args,
                                             Result<Json, NativeError> (*answer)(const StateRegistry&,
                                                                                 const std::vector<std::string>&)) {
  auto body = [&states = ctx.states(), paths = args.texts("paths"), answer]() -> Result<Json, NativeError> {
    return answer(states, paths);
  };
  co_return co_await answer_from_pool(ctx, "Transfer Markdown batch read task", std::move(body));
}

boost::asio::awaitable<Answer> inventory_command(CommandContext& ctx, CommandArgs args) {
  auto body = [&states = ctx.states(), path = args.text("rootPath"),
               mentioning = args.has("mentioning") ? std::optional(args.texts("mentioning")) : std::nullopt,
               heads = args.opt_boolean("heads").value_or(false)]()
      -> Result<Json, NativeError> {
    VELMAR_TRY(GrantedPath root, authorize_existing_for_roles(states, path, kDocumentRoles));
    // A listing that reads the notes keeps what it read for the task that
    // follows it (Organize proves the library it has just listed). With
    // heads, the walk's one read of each note gives its head too.
    KeptReads reads;
    // A head is kept where the head batch's own read would be granted.
    const InventoryReading reading{
        mentioning ? &*mentioning : nullptr, mentioning ? &reads : nullptr, heads ? front_matter_only : nullptr,
        kSnapshotBatchBytes,
        [&states](const fs::path& file) { return authorize_opened_for_roles(states, file, kSnapshotRoles).ok(); }};
    std::vector<ListedNote> found;
    std::vector<std::string> paths;
    if (mentioning || heads) {
      VELMAR_TRY(found, list_markdown_inventory_reading(root, reading));
      paths.reserve(found.size());
      for (const ListedNote& note : found) paths.push_back(display_path(note.path));
    } else {
      VELMAR_TRY(std::vector<fs::path> listed, list_markdown_inventory_paths_with_limit(root));
      paths.reserve(listed.size());
      for (const fs::path& file : listed) paths.push_back(display_path(file));
    }
    if (mentioning) last_reads(states)->put(std::move(reads));
    if (!heads) return Json(std::move(paths));
    // The export plan's listing: the head batch's lines for the listed
    // notes in the same command, as many as its bound on texts allows;
    // the plan asks for the rest in batches.
    Json reply = Json::object();
    reply["lines"] = head_lines(states, paths, &found);
    reply["paths"] = std::move(paths);
    return reply;
  };
  co_return co_await answer_from_pool(ctx, "Transfer Markdown inventory task", std::move(body));
}

}  // namespace

void register_transfer_handlers(catalogue::HandlerTable& table, AppStatePathFn app_state_path) {
  table.task(CommandId::export_transfer_archive_v1, [app_state_path](CommandContext& ctx, CommandArgs args) {
    return export_command(ctx, std::move(args), app_state_path);
  });
  auto held = std::make_shared<HeldInspection>();
  table.task(CommandId::inspect_transfer_archive_v1, [held](CommandContext& ctx, CommandArgs args) {
    return inspect_command(ctx, std::move(args), held);
  });
  table.task(CommandId::apply_transfer_archive_v1, [app_state_path, held](CommandContext& ctx, CommandArgs args) {
    return import_command(ctx, std::move(args), app_state_path, held);
  });
  // The page ended the import without applying it: the snapshot, as large
  // as the archive, goes now rather than at the next pick or at quit.
  table.task(CommandId::release_transfer_inspection_v1, [held](CommandContext& ctx, CommandArgs) {
    return release_command(ctx, held);
  });
  table.task(CommandId::pick_transfer_export_destination_grant, [](CommandContext& ctx, CommandArgs) {
    return picker(ctx, "Transfer export picker task",
                  {FileDialogRequest::Action::SaveFile, "Export all Velmar data", "Velmar Transfer.velmar",
                   "Velmar transfer", {"velmar"}},
                  GrantRole::BackupDestination);
  });
  // A new choice of archive lets go of the last one's snapshot.
  table.task(CommandId::pick_transfer_archive_grant, [held](CommandContext& ctx, CommandArgs) {
    held->release();
    return picker(ctx, "Transfer archive picker task",
                  {FileDialogRequest::Action::OpenFile, "Import Velmar data", "", "Velmar transfer", {"velmar"}},
                  GrantRole::BackupDestination);
  });
  table.task(CommandId::pick_transfer_import_parent_grant, [](CommandContext& ctx, CommandArgs) {
    return picker(ctx, "Transfer import-folder picker task",
                  {FileDialogRequest::Action::ChooseFolder, "Choose where to import Velmar data", "", "", {}},
                  GrantRole::TransferDestination);
  });
  table.task(CommandId::read_transfer_markdown_snapshot_v1, snapshot_command);
  table.task(CommandId::read_transfer_markdown_snapshots_v1,
             [](CommandContext& ctx, CommandArgs args) { return batch_command(ctx, std::move(args), snapshots_answer); });
  table.task(CommandId::read_transfer_markdown_heads_v1,
             [](CommandContext& ctx, CommandArgs args) { return batch_command(ctx, std::move(args), heads_answer); });
  table.task(CommandId::list_transfer_markdown_inventory_v1, inventory_command);
}

}  // namespace velmar::transfer
