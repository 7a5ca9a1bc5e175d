/*
 * Binds three cloud commands to the handler table. Each handler takes what it needs from the
 * arguments and awaits a pool job, which opens the configuration directory anew and calls the
 * index or path code with it. A failure inside a job comes back as its NativeError, while a
 * malformed precondition is answered before a job is started.
 */
#include "cloud_index/cloud_index_commands.hpp"

#include "cloud_index/cloud_index.hpp"
#include "cloud_index/linkable_path.hpp"
#include "fs/pool_task.hpp"

namespace velmar::cloud {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using JsonResult = Result<Json, NativeError>;

}  // namespace

void register_cloud_index_handlers(catalogue::HandlerTable& table, ConfigDirSource config_dir, LockWait wait) {
  table.task(CommandId::cloud_index_read, [config_dir](CommandContext& ctx, CommandArgs) -> boost::asio::awaitable<Answer> {
    // The job captures by reference, so the awaiting coroutine must stay suspended until it ends.
    // config_dir lives in the handler's closure, not in the coroutine frame, so the handler must
    // also outlive each call.
    co_return co_await answer_from_pool(ctx, "Read cloud index task", [&]() -> JsonResult {
      VELMAR_TRY(ConfigRoot root, app_config_root(config_dir));
      VELMAR_TRY(CloudIndexSnapshot snapshot, read_index_at(root.dir.get(), root.path));
      return to_json(std::move(snapshot));
    });
  });
  table.task(CommandId::cloud_index_write,
             [config_dir, wait](CommandContext& ctx, CommandArgs args) -> boost::asio::awaitable<Answer> {
               auto precondition = parse_write_precondition(args.json("precondition"));
               if (!precondition)
                 co_return catalogue::answer_error_text(
                     "invalid args `precondition` for command `cloud_index_write`: " + precondition.error());
               // Read where it lies: the arguments outlive the pool job.
               const std::string& contents = args.json("contents").get_ref<const std::string&>();
               co_return co_await answer_from_pool(ctx, "Write cloud index task", [&]() -> JsonResult {
                 VELMAR_TRY(ConfigRoot root, app_config_root(config_dir));
                 VELMAR_TRY(std::string revision,
                            write_index_at(root.dir.get(), root.path, contents, *precondition, wait));
                 // The inner pair starts with a string, so the outer braces build an object with
                 // one member, not an array.
                 return Json{{"revision", std::move(revision)}};
               });
             });
  table.task(CommandId::cloud_check_linkable_path,
             [config_dir](CommandContext& ctx, CommandArgs args) -> boost::asio::awaitable<Answer> {
               const auto path = args.text("path");
               co_return co_await answer_from_pool(ctx, "Check linkable path task", [&]() -> JsonResult {
                 VELMAR_TRY(ConfigRoot root, app_config_root(config_dir));
                 // A path that may not be linked is a normal answer with linkable false; only a
                 // malformed or unresolvable path is an error.
                 VELMAR_TRY(LinkableCheck check, linkable_path_check(root.path, path));
                 return to_json(check);
               });
             });
}

}  // namespace velmar::cloud
