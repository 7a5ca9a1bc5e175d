/*
 * Connects the search commands to the search functions. Both searches run as pool tasks that first
 * authorise the requested folders and then pass the opened roots on with the default budgets.
 * Cancelling goes straight to the registry of running searches, so it shares only the request id
 * with the search it stops.
 */
#include "search/search_commands.hpp"

#include "fs/authorize.hpp"
#include "fs/pool_answer.hpp"
#include "fs/pool_task.hpp"
#include "search/query_search.hpp"
#include "search/search_guard.hpp"
#include "search/term_search.hpp"

namespace velmar::search {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;

// The roots as the page sent them, authorised and opened beneath their
// grants, in order: the walk starts from these folders, not their names.
Result<std::vector<GrantedPath>, NativeError> authorized_roots(const StateRegistry& states,
                                                               const std::vector<std::string>& paths) {
  // Checked before the loop so that a list of the wrong length is refused without authorising a
  // single folder.
  VELMAR_TRY_VOID(check_roots_count(paths.size()));
  std::vector<GrantedPath> roots;
  for (const auto& path : paths) {
    // The first folder that is refused ends the whole search with its error; the remaining roots
    // are not searched on their own.
    VELMAR_TRY(auto granted, authorize_existing_for_roles(states, path, kDocumentRoles));
    roots.push_back(std::move(granted));
  }
  return roots;
}

boost::asio::awaitable<Answer> search_files_v2(CommandContext& ctx, CommandArgs args) {
  // Captured by reference: the arguments live in this coroutine's frame
  // until the pool task has finished.
  const StateRegistry& states = ctx.states();
  co_return co_await answer_from_pool(ctx, "Search task", [&]() -> Result<Json, NativeError> {
    VELMAR_TRY(auto roots, authorized_roots(states, args.texts("folderPaths")));
    return search_paths(args.text("requestId"), roots, args.text("query"));
  });
}

// Works like search_files_v2, except that it builds its own error for a failed pool task.
// Authorisation errors and search errors are returned by the task body as they are.
boost::asio::awaitable<Answer> quick_search_files(CommandContext& ctx, CommandArgs args) {
  const StateRegistry& states = ctx.states();
  co_return co_await answer_pool_task(
      ctx, [](const std::string& why) { return NativeError::invalid("Quick Search task failed: " + why); },
      [&]() -> Result<Json, NativeError> {
        VELMAR_TRY(auto roots, authorized_roots(states, args.texts("folderPaths")));
        return search_terms(args.text("requestId"), roots, args.texts("terms"));
      });
}

// Answers true when a running search was flagged and false when none has that id, which is not an
// error. It does not wait for the search to end.
Answer cancel_search_command(CommandContext&, const CommandArgs& args) {
  auto found = cancel_search(args.text("requestId"));
  if (!found) return answer_error(found.error());
  return Json(*found);
}

}  // namespace

void register_search_commands(catalogue::HandlerTable& table) {
  table.task(CommandId::search_files_v2, search_files_v2);
  table.task(CommandId::quick_search_files, quick_search_files);
  table.main_thread(CommandId::cancel_search, cancel_search_command);
}

}  // namespace velmar::search
