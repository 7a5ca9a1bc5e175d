/*
 * Answers the window's commands to start and cancel a filesystem watcher by passing them to the
 * one WatchRegistry kept among the application's states. Both commands look the registry up,
 * creating it on first use, and do their work through answer_pool_task. A reference held beside
 * the states lets callers without a CommandContext restart the change streams after a folder was
 * exchanged.
 */
#include "watcher/watch_commands.hpp"

#include <mutex>

#include "fs/authorize.hpp"
#include "fs/pool_answer.hpp"
#include "search/search_commands.hpp"
#include "watcher/watch_registry.hpp"

namespace velmar::watcher {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;

// Created with the first watcher; dropped with the other states at exit,
// which stops every watcher.
std::mutex running_mutex;
// Weak, so that this global does not keep the registry alive once the states let go of it.
std::weak_ptr<WatchRegistry> running;

std::shared_ptr<WatchRegistry> registry(CommandContext& ctx) {
  if (auto existing = ctx.states().try_get<WatchRegistry>()) return existing;
  auto made = ctx.states().manage(std::make_shared<WatchRegistry>());
  std::lock_guard lock(running_mutex);
  running = made;
  return made;
}

boost::asio::awaitable<Answer> watch_paths_v2(CommandContext& ctx, CommandArgs args) {
  auto watches = registry(ctx);
  const StateRegistry& states = ctx.states();
  // The watcher's thread calls this sink after the command has answered, so ctx must outlive the
  // watcher; the window is captured by value.
  EnvelopeSink send = [&ctx, window = args.calling_window()](Json envelope) {
    ctx.emit("velmar-native-watch-event", std::move(envelope), catalogue::EventTarget::window(window));
  };
  co_return co_await answer_pool_task(
      ctx, [](const std::string& why) { return NativeError::invalid("Filesystem watcher start failed: " + why); },
      [&]() -> Result<Json, NativeError> {
        const AuthorizeRoot authorize = [&states](const std::string& root) -> Result<std::string, NativeError> {
          VELMAR_TRY(auto canonical, authorize_existing_for_roles(states, root, kDocumentRoles));
          return canonical.path.string();
        };
        // A missing "recursive" means false here, although WatchSetup itself defaults to true.
        VELMAR_TRY_VOID(watches->start(send, args.text("watchId"), args.texts("paths"),
                                       args.opt_boolean("recursive").value_or(false), authorize));
        return Json(nullptr);
      });
}

boost::asio::awaitable<Answer> cancel_watch(CommandContext& ctx, CommandArgs args) {
  auto watches = registry(ctx);
  co_return co_await answer_pool_task(
      ctx, [](const std::string& why) { return NativeError::invalid("Filesystem watcher stop failed: " + why); },
      [&]() -> Result<Json, NativeError> {
        // Waits until the watcher's thread has ended; false means that no watcher had this id.
        VELMAR_TRY(bool stopped, watches->cancel(args.text("watchId")));
        return Json(stopped);
      });
}

}  // namespace

void rearm_watches_under(const std::filesystem::path& folder) {
  std::shared_ptr<WatchRegistry> watches;
  {
    // The lock covers only the promotion to a shared pointer, which then keeps the registry alive
    // through rearm_under.
    std::lock_guard lock(running_mutex);
    watches = running.lock();
  }
  if (watches) watches->rearm_under(folder.string());
}

void register_search_and_watch_handlers(catalogue::HandlerTable& table) {
  search::register_search_commands(table);
  table.task(CommandId::watch_paths_v2, watch_paths_v2);
  table.task(CommandId::cancel_watch, cancel_watch);
}

}  // namespace velmar::watcher
