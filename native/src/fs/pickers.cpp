/*
 * Turns the user's choice in a native dialog into a grant, and answers questions about the grants
 * that exist. Each picker command fixes a role, a dialog and whether several entries count, then
 * leaves the rest to run_picker, which shows the dialog on the blocking pool and passes what came
 * back to register_native_selection. The dialogs and the grant registry are both looked up in the
 * StateRegistry, and a missing one becomes an error answer. The status and list commands skip the
 * pool and ask the registry directly.
 */
#include "fs/pickers.hpp"

#include "fs/file_uri.hpp"
#include "fs/pool_task.hpp"

namespace velmar {

namespace {

namespace fs = std::filesystem;
using catalogue::Answer;
using Action = FileDialogRequest::Action;

// May be null, so each caller tests the result before using it.
std::shared_ptr<GrantRegistry> registry_of(StateRegistry& states) { return states.try_get<GrantRegistry>(); }

NativeError registry_unavailable() { return NativeError::invalid("Native grant registry is unavailable"); }

FileDialogRequest markdown_dialog(Action action, std::string title, std::string suggested_name) {
  return {action, std::move(title), std::move(suggested_name), "Markdown", {"md", "markdown"}};
}

// Shows the dialog on behalf of a picker and grants what was chosen, in the
// dialog's order. A cancelled dialog grants nothing and answers null; the
// first failed grant ends the walk, keeping the grants made before it.
boost::asio::awaitable<Answer> run_picker(catalogue::CommandContext& ctx, std::string task_name, GrantRole role,
                                          FileDialogRequest request, bool many) {
  StateRegistry& states = ctx.states();
  auto dialogs = states.try_get<FileDialogs>();
  // The body runs on the pool and captures by reference. What it uses, such as `dialogs`,
  // `request` and `role`, lives in this coroutine's frame, which must therefore stay alive until
  // the task has ended. A body that throws comes back as an error under `task_name`.
  auto result = co_await run_pool_task(ctx, task_name, [&]() -> Result<Json, NativeError> {
    // Tested inside the body, so that missing dialogs take the same error path as a failed grant.
    if (!dialogs) return fail(NativeError::invalid("File dialogs are unavailable"));
    auto choice = dialogs->show(request);
    // An empty list counts as cancelled too, which also means that front() below has an entry to
    // read.
    if (!choice || choice->empty()) return Json(nullptr);
    // A single picker uses just the first entry and answers one selection object; with `many` the
    // answer is an array, even for one folder.
    if (!many) {
      VELMAR_TRY(auto selection, register_native_selection(states, role, choice->front()));
      return to_json(selection);
    }
    Json granted = Json::array();
    for (const auto& entry : *choice) {
      // If the second of three folders is refused, its error leaves the body here: the first stays
      // granted, the third is not tried, and the answer is the error instead of the array.
      VELMAR_TRY(auto selection, register_native_selection(states, role, entry));
      granted.push_back(to_json(selection));
    }
    return granted;
  });
  if (!result) co_return answer_error(result.error());
  co_return std::move(result).value();
}

}  // namespace

Result<GrantSelection, NativeError> register_native_selection(StateRegistry& states, GrantRole role,
                                                              const DialogSelection& selection) {
  fs::path path;
  // A path from the dialog wins; the URI is read only when there is none.
  if (selection.path) {
    path = *selection.path;
  } else {
    auto local = local_path_of_file_uri(selection.uri);
    if (!local) return fail(NativeError::invalid("Selected path is invalid: URL is not a valid path"));
    path = std::move(*local);
  }
  // Looked up once the path is settled, so an invalid URI is reported first even when the registry
  // is missing as well.
  auto registry = registry_of(states);
  if (!registry) return fail(registry_unavailable());
  return registry->grant_trusted_selection(role, path);
}

boost::asio::awaitable<Answer> pick_home_grant(catalogue::CommandContext& ctx, catalogue::CommandArgs) {
  return run_picker(ctx, "Home picker task", GrantRole::Home,
                    {Action::ChooseFolder, "Choose Velmar home folder", "", "", {}}, false);
}

boost::asio::awaitable<Answer> pick_workspace_grants(catalogue::CommandContext& ctx, catalogue::CommandArgs) {
  // The only picker that passes true for `many`, so its answer is an array, or null when
  // cancelled.
  return run_picker(ctx, "Workspace picker task", GrantRole::Workspace,
                    {Action::ChooseFolders, "Choose Velmar workspace folders", "", "", {}}, true);
}

boost::asio::awaitable<Answer> pick_local_resource_grant(catalogue::CommandContext& ctx,
                                                         catalogue::CommandArgs args) {
  // Only a literal true asks for a folder.
  const bool folder = args.opt_boolean("folder").value_or(false);
  FileDialogRequest request = folder ? FileDialogRequest{Action::ChooseFolder, "Choose folder resource", "", "", {}}
                                     : FileDialogRequest{Action::OpenFile, "Choose local resource", "", "", {}};
  return run_picker(ctx, "Local-resource picker task", GrantRole::LocalResource, std::move(request), false);
}

boost::asio::awaitable<Answer> pick_single_file_grant(catalogue::CommandContext& ctx, catalogue::CommandArgs) {
  return run_picker(ctx, "Single-file picker task", GrantRole::SingleFile,
                    markdown_dialog(Action::OpenFile, "Open Markdown file", ""), false);
}

boost::asio::awaitable<Answer> pick_document_destination_grant(catalogue::CommandContext& ctx,
                                                               catalogue::CommandArgs) {
  // The role is the same as for opening a single file; only the dialog differs, asking where to
  // save and suggesting a name.
  return run_picker(ctx, "Document destination picker task", GrantRole::SingleFile,
                    markdown_dialog(Action::SaveFile, "Save Markdown file", "Untitled.md"), false);
}

boost::asio::awaitable<Answer> pick_backup_folder_grant(catalogue::CommandContext& ctx, catalogue::CommandArgs) {
  return run_picker(ctx, "Backup folder picker task", GrantRole::BackupDestination,
                    {Action::ChooseFolder, "Choose backup or recovery folder", "", "", {}}, false);
}

Answer authorization_status(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args) {
  // The decoder admits only the catalogue's role words, which are these.
  auto role = grant_role_from_word(args.text("role"));
  // The test stays in front of the dereference below, since an unknown word gives an empty role.
  if (!role) return answer_error(NativeError::invalid("Unknown grant role"));
  auto registry = registry_of(ctx.states());
  if (!registry) return answer_error(registry_unavailable());
  auto status = registry->status(fs::path(args.text("path")), *role);
  if (!status) return answer_error(status.error());
  return to_json(*status);
}

Answer list_native_grants(catalogue::CommandContext& ctx, const catalogue::CommandArgs&) {
  auto registry = registry_of(ctx.states());
  if (!registry) return answer_error(registry_unavailable());
  auto snapshot = registry->snapshot();
  if (!snapshot) return answer_error(snapshot.error());
  return to_json(*snapshot);
}

}  // namespace velmar
