#include "skool/skool_commands.hpp"

#include "fs/pool_task.hpp"
#include "skool/community.hpp"
#include "skool/connect.hpp"
#include "skool/menu_state.hpp"
#include "skool/media_upload.hpp"
#include "skool/skool_state.hpp"
#include "support/coroutine_frames.hpp"

namespace velmar::skool {
namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;

Answer not_available() {
  return answer_error(NativeError::unsupported("Skool posting is not available in this build"));
}

// The keyring may be read on a first load: never on the runtime's threads.
LoadSession session_loader(CommandContext& ctx, std::shared_ptr<SessionStore> sessions) {
  return [&ctx, sessions = std::move(sessions)]()
             -> boost::asio::awaitable<Result<std::optional<SkoolSession>, NativeError>> {
    auto load = [sessions]() -> Result<std::optional<SkoolSession>, NativeError> { return sessions->load_session(); };
    co_return co_await run_pool_task(ctx, "Load Skool session", std::move(load));
  };
}

boost::asio::awaitable<Result<Json, NativeError>> skool_request(CommandContext& ctx, const SkoolState& state,
                                                                const CommandArgs& args) {
  auto method = parse_method(args.text("method"));
  if (!method) co_return fail(std::move(method).error());
  std::string route = args.text("route");
  auto url = resolve_route(state.api.base_url, route, *method);
  if (!url) co_return fail(std::move(url).error());
  auto load = session_loader(ctx, state.sessions);
  auto session = co_await load();
  if (!session) co_return fail(std::move(session).error());
  if (!*session) co_return fail(NativeError::invalid(std::string(kConnectFirst)));
  std::optional<nlohmann::json> body;
  if (args.has("body") && !args.json("body").is_null()) body = args.json("body");
  auto call = api_call_with_session(state.api, *method, std::move(*url), std::move(body), std::move(**session),
                                    std::move(route));
  auto reply = co_await std::move(call);
  if (!reply) co_return fail(std::move(reply).error());
  if (reply->status >= 400)
    if (auto rejection = describe_skool_rejection(reply->status, reply->body))
      co_return fail(NativeError::invalid(std::move(*rejection)));
  co_return reply->to_json();
}

}  // namespace

void register_skool_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::skool_session_status, [](CommandContext& ctx, CommandArgs) -> boost::asio::awaitable<Answer> {
    auto state = ctx.states().try_get<SkoolState>();
    if (!state) co_return not_available();
    auto body = [sessions = state->sessions]() -> Result<Json, NativeError> {
      return session_status(sessions->load_session());
    };
    co_return co_await answer_from_pool(ctx, "Inspect Skool session", std::move(body));
  });
  table.task(CommandId::skool_clear_session, [](CommandContext& ctx, CommandArgs) -> boost::asio::awaitable<Answer> {
    auto state = ctx.states().try_get<SkoolState>();
    if (!state) co_return not_available();
    auto body = [sessions = state->sessions]() -> Result<Json, NativeError> {
      auto cleared = sessions->clear_session();
      if (!cleared) return fail(std::move(cleared).error());
      return Json(nullptr);
    };
    co_return co_await answer_from_pool(ctx, "Clear Skool session", std::move(body));
  });
  table.task(CommandId::skool_request, [](CommandContext& ctx, CommandArgs args) -> boost::asio::awaitable<Answer> {
    auto state = ctx.states().try_get<SkoolState>();
    if (!state) co_return not_available();
    auto answer = co_await skool_request(ctx, *state, args);
    if (!answer) co_return answer_error(answer.error());
    co_return Answer(std::move(*answer));
  });
  table.task(CommandId::skool_resolve_community, [](CommandContext& ctx, CommandArgs args) -> boost::asio::awaitable<Answer> {
    auto state = ctx.states().try_get<SkoolState>();
    if (!state) co_return not_available();
    auto resolving = resolve_community(state->api, session_loader(ctx, state->sessions), args.text("input"));
    auto found = co_await std::move(resolving);
    if (!found) co_return answer_error(found.error());
    co_return Answer(found->to_json());
  });
  table.task(CommandId::skool_connect_begin, [](CommandContext& ctx, CommandArgs) -> boost::asio::awaitable<Answer> {
    auto begin = skool_connect_begin(ctx);
    auto opened = co_await std::move(begin);
    if (!opened) co_return answer_error(opened.error());
    co_return Answer(std::move(*opened));
  });
  table.main_thread(CommandId::skool_set_menu_state, skool_set_menu_state);
  table.task(CommandId::skool_youtube_videos, [](CommandContext& ctx, CommandArgs args) -> boost::asio::awaitable<Answer> {
    auto state = ctx.states().try_get<SkoolState>();
    if (!state) co_return not_available();
    // Named first: GCC 12 destroys a temporary of a co_await expression twice.
    auto listing = youtube_videos(state->youtube, args.text("channel"));
    auto videos = co_await std::move(listing);
    if (!videos) co_return answer_error(videos.error());
    co_return Answer(std::move(*videos));
  });
  register_skool_upload_handler(table);
}

}  // namespace velmar::skool
