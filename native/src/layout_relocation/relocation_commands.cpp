// relocate_group_directory_v2, relocate_project_directory_v2,
// relocate_file_with_app_state_v1, adopt_group_directory_v2,
// adopt_project_layout_paths_v1.
#include "layout_relocation/relocation_commands.hpp"

#include <array>

#include "fs/authorize.hpp"
#include "layout_relocation/directory_relocation.hpp"
#include "layout_relocation/file_relocation.hpp"
#include "layout_relocation/folder_adoption.hpp"
#include "layout_relocation/layout_journal_recovery.hpp"
#include "layout_relocation/path_adoption.hpp"
#include "project_layout/gated_command.hpp"

namespace velmar::layout_relocation {

namespace {

namespace fs = std::filesystem;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using project_layout::AppStatePathFn;
using project_layout::run_gated_transaction;

// The document writes decode before any work, as every other argument does.
Result<std::vector<OrganizeDocumentWriteInput>, Answer> document_writes(const CommandArgs& args, const char* command) {
  auto writes = project_layout::parse_document_write_inputs(args.json("documentWrites"));
  // A parse failure becomes an answer that names the command, so each caller passes its own
  // command name; the text after the colon is the parser's own error.
  if (!writes)
    return fail(catalogue::answer_error_text("invalid args `documentWrites` for command `" + std::string(command) +
                                             "`: " + writes.error()));
  return std::move(*writes);
}

// Serves both directory commands: `group` picks the name used in errors, the id key, the task
// label and the function that does the move. The arguments are read into the request up front,
// while the root and the state path arrive only when the gated transaction calls back. The request
// lives in the coroutine frame, which stays alive across the co_await, so the callback may hold it
// by reference.
boost::asio::awaitable<Answer> relocate_directory_command(CommandContext& ctx, CommandArgs args,
                                                          AppStatePathFn app_state_path, bool group) {
  const char* name = group ? "relocate_group_directory_v2" : "relocate_project_directory_v2";
  auto writes = document_writes(args, name);
  // A coroutine cannot use a plain return, so a decoding error leaves through co_return, before
  // the transaction is started.
  if (!writes) co_return std::move(writes).error();
  DirectoryRelocationRequest r;
  r.id = args.text(group ? "groupId" : "projectId");
  r.expected_entry_token = args.text("expectedEntryToken");
  r.new_folder_name = args.opt_text("newFolderName");
  // A Project move leaves these three fields at their defaults: there `projectId` is the moved
  // folder's own id, while for a Group it is an optional id sent beside `groupId`.
  if (group) {
    r.project_id = args.opt_text("projectId");
    r.expected_parent_path = args.text("expectedParentPath");
    r.expected_parent_entry_token = args.text("expectedParentEntryToken");
  }
  r.document_writes = std::move(*writes);
  r.expected_app_state_revision = args.text("expectedAppStateRevision");
  r.app_state_text = args.text("appStateText");
  co_return co_await run_gated_transaction(
      ctx, args, app_state_path, group ? "Transactional Group relocation task" : "Transactional Project relocation task",
      [&](const fs::path& root, const fs::path& state_path) {
        r.root = root;
        r.app_state_path = state_path;
        // Both functions must give the same result type, since this conditional also decides the
        // lambda's return type.
        return group ? relocate_group_directory_v2(r) : relocate_project_directory_v2(r);
      });
}

boost::asio::awaitable<Answer> relocate_file_command(CommandContext& ctx, CommandArgs args, AppStatePathFn app_state_path) {
  constexpr const char* kName = "relocate_file_with_app_state_v1";
  auto writes = document_writes(args, kName);
  if (!writes) co_return std::move(writes).error();
  // Stays empty when no direction was sent, which is not the same as an unknown word: that one is
  // refused below, before the transaction starts.
  std::optional<ArchiveDirection> direction;
  // The decoder admits only the catalogue's two direction words.
  if (auto word = args.opt_text("archiveDirection")) {
    direction = archive_direction_from_word(*word);
    if (!direction) co_return answer_error(NativeError::invalid("Unknown archive direction"));
  }
  FileRelocationRequest r;
  r.source_path = args.text("sourcePath");
  r.destination_path = args.text("destinationPath");
  r.expected_root_entry_token = args.text("expectedRootEntryToken");
  r.expected_entry_token = args.text("expectedEntryToken");
  r.expected_destination_parent_path = args.text("expectedDestinationParentPath");
  r.expected_destination_parent_entry_token = args.text("expectedDestinationParentEntryToken");
  r.document_writes = std::move(*writes);
  r.expected_app_state_revision = args.text("expectedAppStateRevision");
  r.app_state_text = args.text("appStateText");
  const auto group_id = args.opt_text("expectedDestinationGroupId");
  const auto project_id = args.opt_text("expectedDestinationProjectId");
  co_return co_await run_gated_transaction(
      ctx, args, app_state_path, "Transactional Markdown-file relocation task",
      [&](const fs::path& root, const fs::path& state_path) -> Result<RelocateFileWithAppStateReceipt, NativeError> {
        // The owner is decided from both ids and the direction together, inside the callback, so a
        // refused combination comes back as the callback's error and the relocation is not called.
        // The lambda spells out its return type because it has to return errors as well as a
        // receipt.
        VELMAR_TRY(r.owner, FileDestinationOwner::decide(group_id, project_id, direction));
        r.root = root;
        r.app_state_path = state_path;
        return relocate_file_with_app_state_v1(r);
      });
}

boost::asio::awaitable<Answer> adopt_group_command(CommandContext& ctx, CommandArgs args, AppStatePathFn app_state_path) {
  auto writes = document_writes(args, "adopt_group_directory_v2");
  if (!writes) co_return std::move(writes).error();
  FolderAdoptionRequest r;
  r.group_id = args.text("groupId");
  r.source_path = args.text("sourcePath");
  // May be absent, unlike the tokens of the root and the parent below, which are read as required
  // text.
  r.expected_source_entry_token = args.opt_text("expectedSourceEntryToken");
  r.folder_name = args.text("folderName");
  r.project_id = args.opt_text("projectId");
  r.expected_root_entry_token = args.text("expectedRootEntryToken");
  r.expected_parent_path = args.text("expectedParentPath");
  r.expected_parent_entry_token = args.text("expectedParentEntryToken");
  r.document_writes = std::move(*writes);
  r.expected_app_state_revision = args.text("expectedAppStateRevision");
  r.app_state_text = args.text("appStateText");
  co_return co_await run_gated_transaction(
      ctx, args, app_state_path, "Transactional Folder adoption task",
      [&](const fs::path& root, const fs::path& state_path) -> Result<AdoptGroupDirectoryReceipt, NativeError> {
        constexpr std::array<GrantRole, 3> kSourceRoles{GrantRole::Workspace, GrantRole::Home, GrantRole::SingleFile};
        // The source needs its own authorization because its path comes from the arguments, not
        // from the root the transaction supplies. A refusal ends the callback before the adoption
        // is called. The request then carries both the path as it was sent and the path that was
        // granted.
        VELMAR_TRY(GrantedPath granted, authorize_existing_for_roles(ctx.states(), fs::path(r.source_path), kSourceRoles));
        r.authorized_source = granted.path;
        r.root = root;
        r.app_state_path = state_path;
        return adopt_group_directory_v2(r);
      });
}

boost::asio::awaitable<Answer> adopt_paths_command(CommandContext& ctx, CommandArgs args, AppStatePathFn app_state_path) {
  auto writes = document_writes(args, "adopt_project_layout_paths_v1");
  if (!writes) co_return std::move(writes).error();
  // Held as locals of the coroutine because the callback refers to them, and to the decoded
  // writes, while the co_await is under way.
  const auto root_token = args.text("expectedRootEntryToken");
  const auto expected = args.text("expectedAppStateRevision");
  const auto text = args.text("appStateText");
  co_return co_await run_gated_transaction(
      ctx, args, app_state_path, "Project-layout path adoption task",
      [&](const fs::path& root, const fs::path& state_path) {
        return adopt_project_layout_paths_v1(root, root_token, *writes, state_path, expected, text);
      });
}

}  // namespace

void register_layout_relocation_handlers(catalogue::HandlerTable& table, AppStatePathFn app_state_path) {
  // Runs before the first command is registered, so none of these handlers enters the table
  // without the recovery installed.
  install_layout_journal_recovery();
  using project_layout::register_gated;
  // The two directory lambdas fix the `group` flag, which gives the shared body the
  // three-parameter form registered here. `app_state_path` is passed without a move because each
  // later registration needs it too.
  register_gated(table, CommandId::relocate_group_directory_v2, app_state_path,
                 [](CommandContext& ctx, CommandArgs args, AppStatePathFn path) {
                   return relocate_directory_command(ctx, std::move(args), std::move(path), true);
                 });
  register_gated(table, CommandId::relocate_project_directory_v2, app_state_path,
                 [](CommandContext& ctx, CommandArgs args, AppStatePathFn path) {
                   return relocate_directory_command(ctx, std::move(args), std::move(path), false);
                 });
  // These bodies already take the handler's three parameters, so they are registered without a
  // wrapper.
  register_gated(table, CommandId::relocate_file_with_app_state_v1, app_state_path, relocate_file_command);
  register_gated(table, CommandId::adopt_group_directory_v2, app_state_path, adopt_group_command);
  register_gated(table, CommandId::adopt_project_layout_paths_v1, app_state_path, adopt_paths_command);
}

}  // namespace velmar::layout_relocation
