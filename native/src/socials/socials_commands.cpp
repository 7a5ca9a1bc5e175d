/*
 * Connects the page's commands to the key store, the request proxy and the media functions. A
 * typical handler finds the registered SocialsState, copies what it needs out of the arguments
 * into a job, awaits that job on the pool so blocking work stays off the calling thread, and turns
 * the result or error into an Answer. Requests and uploads are coroutines that receive their pool
 * steps as callbacks. Previews share one process-wide cache and a permit gate, and cancelling an
 * upload runs directly on the main thread.
 */
#include "socials/socials_commands.hpp"

#include "support/coroutine_frames.hpp"

#include <array>
#include <filesystem>

#include "fs/authorize.hpp"
#include "fs/local_file_scope.hpp"
#include "fs/pool_task.hpp"
#include "fs/revision.hpp"
#include "socials/api_call.hpp"
#include "socials/media_preview.hpp"
#include "socials/media_types.hpp"
#include "socials/media_upload.hpp"
#include "support/async_permits.hpp"
#include "socials/socials_state.hpp"
#include "socials/upload_cancel.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace velmar::socials {
namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;


Answer not_available() { return answer_error(NativeError::unsupported("Social posting is not available in this build")); }

// The key is loaded only when require_key is called, not when the parts are built. The callback
// holds `ctx` by reference, so the parts must not outlive the command. It is also a coroutine
// whose captures live in the callback object, so the parts must stay alive while it is awaited.
ApiCallParts api_parts(CommandContext& ctx, const SocialsState& state) {
  ApiCallParts parts{state.base_url, state.client, nullptr};
  parts.require_key = [&ctx, keys = state.keys]() -> boost::asio::awaitable<Result<std::string, NativeError>> {
    // The job takes its own share of the key store, so the store stays alive while the pool runs
    // it.
    auto load = [keys]() { return keys->require_api_key(); };
    co_return co_await run_pool_task(ctx, "Load Zernio credentials", std::move(load));
  };
  return parts;
}


// The path to show, and whether it is a copy in the cache.
struct PreviewShown {
  std::filesystem::path path;
  bool cached = false;
};

// Blocking, so it is run on the pool. The grant is checked first: a path without one fails before
// the cache folder is even located.
Result<PreviewShown, NativeError> prepare_preview(const StateRegistry& states, PreviewCache& cache, const std::string& path) {
  auto granted = authorize_existing_for_roles(states, std::filesystem::path(std::string(trim_white_space(path))), kMediaRoles);
  if (!granted) return fail(std::move(granted).error());
  auto base = app_cache_dir();
  if (!base) return fail(NativeError::invalid("Could not locate the Socials preview cache: " + base.error()));
  const std::filesystem::path cache_dir = *base / kPreviewCacheName;
  auto shown = cache.prepare_media_preview(*granted, cache_dir);
  if (!shown) return fail(std::move(shown).error());
  // A path other than the granted one is taken as a cached copy. The comparison must come before
  // the return, where the move leaves *shown unspecified.
  const bool cached = *shown != granted->path;
  return PreviewShown{std::move(*shown), cached};
}

}  // namespace

void register_socials_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::socials_api_key_status, [](CommandContext& ctx, CommandArgs args) -> boost::asio::awaitable<Answer> {
    auto state = ctx.states().try_get<SocialsState>();
    if (!state) co_return not_available();
    // A missing flag counts as false, so the key store is told it may interact only when the
    // caller says so.
    const bool interact = args.opt_boolean("allowInteraction").value_or(false);
    auto body = [keys = state->keys, interact]() -> Result<Json, NativeError> { return keys->status(interact); };
    co_return co_await answer_from_pool(ctx, "Inspect Zernio credentials", std::move(body));
  });
  table.task(CommandId::socials_set_api_key, [](CommandContext& ctx, CommandArgs args) -> boost::asio::awaitable<Answer> {
    auto state = ctx.states().try_get<SocialsState>();
    if (!state) co_return not_available();
    // The key is read from the arguments here, before the job is handed over, so the job itself
    // never touches `args`.
    auto body = [keys = state->keys, key = args.text("key")]() { return keys->set_api_key(key); };
    co_return co_await answer_from_pool(ctx, "Store Zernio credentials", std::move(body));
  });
  table.task(CommandId::socials_clear_api_key, [](CommandContext& ctx, CommandArgs) -> boost::asio::awaitable<Answer> {
    auto state = ctx.states().try_get<SocialsState>();
    if (!state) co_return not_available();
    // Success has no value of its own, so it is answered as JSON null. The return type is written
    // out because the two returns have different types and couldn't be deduced together.
    auto body = [keys = state->keys]() -> Result<Json, NativeError> {
      auto cleared = keys->clear_api_key();
      if (!cleared) return fail(std::move(cleared).error());
      return Json(nullptr);
    };
    co_return co_await answer_from_pool(ctx, "Clear Zernio credentials", std::move(body));
  });
  table.task(CommandId::socials_request, [](CommandContext& ctx, CommandArgs args) -> boost::asio::awaitable<Answer> {
    auto state = ctx.states().try_get<SocialsState>();
    if (!state) co_return not_available();
    // An unsupported method is answered at once, before the body or route is read.
    auto method = parse_method(args.text("method"));
    if (!method) co_return answer_error(method.error());
    // Without a "body" argument the optional stays empty, which is distinct from a body holding
    // JSON null.
    std::optional<nlohmann::json> body;
    if (args.has("body")) body = args.json("body");
    ApiCallParts parts = api_parts(ctx, *state);
    const std::string route = args.text("route");
    auto request_id = args.opt_text("requestId");
    // `parts` and `route` are locals of this coroutine, so they stay alive until the awaited call
    // has finished.
    auto call = api_call(parts, *method, route, std::move(body), std::move(request_id));
    auto answer = co_await std::move(call);
    if (!answer) co_return answer_error(answer.error());
    co_return Answer(std::move(*answer));
  });
  // Needs no SocialsState, so unlike the key, request and upload commands it doesn't answer that
  // posting is unavailable.
  table.task(CommandId::socials_fingerprint_media, [](CommandContext& ctx, CommandArgs args) -> boost::asio::awaitable<Answer> {
    auto body = [&states = ctx.states(), path = args.text("path")]() { return fingerprint_media(states, path); };
    co_return co_await answer_from_pool(ctx, "Inspect Socials media", std::move(body));
  });
  table.task(CommandId::socials_upload_media, [](CommandContext& ctx, CommandArgs args) -> boost::asio::awaitable<Answer> {
    auto state = ctx.states().try_get<SocialsState>();
    if (!state) co_return not_available();
    // The two null callbacks are set just below. upload_media takes `parts` by reference and an
    // Asio awaitable runs only once awaited, so `parts` must be a local that lasts until the
    // co_await ends, not a temporary.
    UploadParts parts{api_parts(ctx, *state), state->media_hosts, state->upload_client, nullptr, nullptr};
    parts.progress = [&ctx](Json event) { ctx.emit("socials-upload-progress", std::move(event), catalogue::EventTarget::all()); };
    // Adapts the pool to the signature upload_media expects: it passes in the local checks as a
    // job and gets their result back after the await.
    parts.run_blocking = [&ctx](std::function<Result<PreparedMedia, NativeError>()> job)
        -> boost::asio::awaitable<Result<PreparedMedia, NativeError>> {
      co_return co_await run_pool_task(ctx, "Prepare Socials upload", std::move(job));
    };
    auto upload = upload_media(parts, ctx.states(), args.text("path"), args.text("uploadId"));
    auto answer = co_await std::move(upload);
    if (!answer) co_return answer_error(answer.error());
    co_return Answer(std::move(*answer));
  });
  table.task(CommandId::socials_allow_media_preview, [](CommandContext& ctx, CommandArgs args) -> boost::asio::awaitable<Answer> {
    // Process-wide, made on first use: two preview jobs at a time, one lock over the cache.
    static const auto permits = std::make_shared<AsyncPermits>(2);
    static PreviewCache& cache = *new PreviewCache();  // never destroyed: a job may outlive exit
    // An optional lets the permit be dropped midway through the handler rather than at its end.
    std::optional<AsyncPermits::Permit> permit;
    auto waiting = permits->acquire();
    permit.emplace(co_await std::move(waiting));
    // `cache` needs no capture because it has static storage duration; the states are held by
    // reference, the path by value.
    auto body = [&states = ctx.states(), path = args.text("path")]() { return prepare_preview(states, cache, path); };
    auto shown = co_await run_pool_task(ctx, "Prepare Socials media preview", std::move(body));
    // The permit covers only the pool job. Dropping it here means a waiting preview isn't held up
    // by the scope and text steps below.
    permit.reset();
    if (!shown) co_return answer_error(shown.error());
    // Only the one file to show is let through the local-file protocol (a
    // cached copy too: never the whole cache folder).
    if (!local_file_scope(ctx.states())->allow(shown->path)) {
      const char* what = shown->cached ? "Could not allow image preview cache: " : "Could not allow media preview: ";
      co_return answer_error(NativeError::invalid(std::string(what) + "the file could not be resolved"));
    }
    // File names can hold arbitrary bytes but JSON text must be UTF-8, so a path that isn't valid
    // is answered with an error.
    const std::string text = shown->path.string();
    if (!is_valid_utf8(text)) co_return answer_error(NativeError::invalid("Media preview path is not valid UTF-8"));
    co_return Answer(Json(text));
  });
  // Needs neither the pool nor SocialsState: the upload id alone selects what to cancel, and the
  // value found is returned to the page.
  table.main_thread(CommandId::socials_cancel_upload, [](CommandContext&, const CommandArgs& args) -> Answer {
    auto found = cancel_upload(args.text("uploadId"));
    if (!found) return answer_error(found.error());
    return Answer(Json(*found));
  });
}

}  // namespace velmar::socials
