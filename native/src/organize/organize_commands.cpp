/*
 * Decodes the arguments of `organize_project_layout_v1` into an OrganizeRequest and runs the
 * organize driver on it inside a gated transaction. The three lists are parsed first, so a
 * malformed one is answered before the gate is entered. The root and the app state path come from
 * the gate's callback, not from the decoding. The driver's phases go out as
 * `project-layout-progress` events while it works. Registering the command also installs the
 * organize recovery pass.
 */
#include "organize/organize_commands.hpp"

#include "fs/kept_reads.hpp"
#include "organize/organize_driver.hpp"
#include "organize/organize_recovery.hpp"
#include "project_layout/gated_command.hpp"

namespace velmar::organize {

namespace {

namespace fs = std::filesystem;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;

// The value type is deduced from what `parse` returns, so a parser fits when its result can be
// tested and dereferenced and its error appended to a string. The error names `key`, which tells
// the caller which list was refused.
template <class Parse>
auto decode(const CommandArgs& args, const char* key, Parse parse)
    -> Result<std::remove_cvref_t<decltype(*parse(std::declval<Json>()))>, Answer> {
  auto parsed = parse(Json(args.json(key)));
  if (!parsed)
    return fail(catalogue::answer_error_text(std::string("invalid args `") + key +
                                             "` for command `organize_project_layout_v1`: " + parsed.error()));
  return std::move(*parsed);
}

boost::asio::awaitable<Answer> organize_command(CommandContext& ctx, CommandArgs args,
                                                project_layout::AppStatePathFn app_state_path) {
  auto projects = decode(args, "projects", parse_project_inputs);
  if (!projects) co_return std::move(projects).error();
  auto groups = decode(args, "groups", parse_group_inputs);
  if (!groups) co_return std::move(groups).error();
  auto writes = decode(args, "documentWrites", [](const Json& v) { return project_layout::parse_document_write_inputs(v); });
  if (!writes) co_return std::move(writes).error();
  OrganizeRequest r;
  r.expected_root_entry_token = args.text("expectedRootEntryToken");
  r.projects = std::move(*projects);
  r.groups = std::move(*groups);
  r.document_writes = std::move(*writes);
  r.expected_app_state_revision = args.text("expectedAppStateRevision");
  r.app_state_text = args.text("appStateText");
  r.kept_reads = std::make_shared<const KeptReads>(last_reads(ctx.states())->take());
  // The callback borrows `r` from this coroutine's frame, which the co_await keeps alive until the
  // transaction has ended. It moves `r` into the driver, so it can serve one run only.
  co_return co_await project_layout::run_gated_transaction(
      ctx, args, app_state_path, "Project-layout organization task",
      [&](const fs::path& root, const fs::path& state_path) {
        r.root = root;
        r.app_state_path = state_path;
        return organize_project_layout_with_progress(std::move(r), [&ctx](std::string_view phase) {
          ctx.emit("project-layout-progress", Json(std::string(phase)), catalogue::EventTarget::all());
        });
      });
}

}  // namespace

void install_organize_recovery() { project_layout::set_organize_recovery_pass(recover_pending_organize_transactions_unlocked); }

void register_organize_handlers(catalogue::HandlerTable& table, project_layout::AppStatePathFn app_state_path) {
  install_organize_recovery();
  project_layout::register_gated(table, catalogue::CommandId::organize_project_layout_v1, std::move(app_state_path),
                                 organize_command);
}

}  // namespace velmar::organize
