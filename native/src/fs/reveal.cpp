/*
 * Authorizes a path for the local resource roles in a pool task, then has the file manager reveal
 * the authorized path, answering null on success or the error as text.
 */
#include "fs/reveal.hpp"

#include "fs/authorize.hpp"
#include "fs/file_manager.hpp"
#include "fs/legacy_pool_task.hpp"
#include "support/platform_words.hpp"

namespace velmar {

boost::asio::awaitable<catalogue::Answer> show_in_finder(catalogue::CommandContext& ctx, catalogue::CommandArgs args) {
  const std::filesystem::path requested(args.text("path"));
  StateRegistry& states = ctx.states();
  auto manager = states.try_get<FileManager>();
  co_return co_await run_legacy_pool_task(ctx, "Show in " + platform_words::kFileManager + " task failed: ", [&]() -> catalogue::Answer {
    auto path = authorize_existing_for_roles(states, requested, kLocalResourceRoles);
    if (!path) return catalogue::answer_error_text(legacy_error(path.error()));
    // Tested after authorization, so a path without a grant gets its own error even when no file
    // manager is registered.
    if (!manager) return catalogue::answer_error_text("The " + platform_words::kFileManager + " is unavailable");
    auto shown = manager->reveal(path->path);
    if (!shown) return catalogue::answer_error_text(shown.error());
    return Json(nullptr);
  });
}

}  // namespace velmar
