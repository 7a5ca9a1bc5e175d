/*
 * Answers the player list command with JSON, running the desktop query on the blocking pool while
 * the coroutine waits.
 */
#include "audio_player/audio_player_commands.hpp"

#include <exception>
#include <vector>

#include "audio_player/audio_player.hpp"
#include "catalogue/command_context.hpp"

namespace velmar::audio_player {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;

// A listing that fails in any way is an empty one: the settings then offer
// the default application alone.
boost::asio::awaitable<Answer> list_players(CommandContext& ctx, std::string own_id) {
  auto source = ctx.states().try_get<HandlerSource>();
  if (!source) co_return Answer(to_json({}));
  // The job captures its own copies, so it does not lean on the coroutine's locals while running
  // on another thread.
  auto job = [source, own_id]() -> std::vector<AudioPlayer> { return listing(source->audio_handlers(), own_id); };
  std::vector<AudioPlayer> players;
  try {
    players = co_await Runtime::on_blocking_pool(ctx.runtime().blocking_pool(), std::move(job));
  } catch (const std::exception&) {
    players.clear();
  }
  co_return Answer(to_json(players));
}

}  // namespace

void register_audio_player_handlers(catalogue::HandlerTable& table, std::string own_id) {
  // own_id is copied into the coroutine at each call, but ctx is only referenced and must live
  // until the answer is given.
  table.task(catalogue::CommandId::audio_player_list,
             [own_id = std::move(own_id)](CommandContext& ctx, CommandArgs) { return list_players(ctx, own_id); });
}

}  // namespace velmar::audio_player
