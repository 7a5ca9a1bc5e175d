/*
 * Runs the five voice commands, each refused unless the calling window is main. Starting and
 * speaking share begin, which reserves the session in VoiceState before the platform is asked to
 * start; stop and cancel reach the platform only for a session that state still knows. Calls that
 * wait for the main thread go through on_worker, which moves the wait to the blocking pool.
 * cancel_all neither waits nor emits.
 */
#include "services/voice/voice_commands.hpp"

#include "fs/pool_task.hpp"
#include "services/voice/voice_platform.hpp"
#include "services/voice/voice_state.hpp"
#include "support/white_space.hpp"

namespace velmar::voice {

namespace {
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;

constexpr std::string_view kWorkerEnded = "Local voice worker ended";

bool from_main(const CommandArgs& args) { return args.calling_window() == "main"; }

Answer not_main() { return answer_error(NativeError::invalid("Voice controls belong to the main webview")); }

Answer done(const Result<Ok, NativeError>& r) { return r ? Answer(Json(nullptr)) : answer_error(r.error()); }

// Runs a main-thread wait on the blocking pool; a crashed task is the
// worker's end, never a hang.
template <class Fn>
boost::asio::awaitable<decltype(std::declval<Fn>()())> on_worker(CommandContext& ctx, Fn fn) {
  using R = decltype(fn());
  try {
    auto r = co_await on_pool(ctx, std::move(fn));
    co_return std::move(*r);
  } catch (...) {
    // An exception becomes an ordinary error of the job's own result type, so callers test one
    // result and need no catch of their own.
    co_return R(fail(NativeError::invalid(std::string(kWorkerEnded))));
  }
}

boost::asio::awaitable<Answer> voice_status(CommandContext& ctx, CommandArgs args) {
  if (!from_main(args)) co_return not_main();
  // The context is captured by reference, so it must outlive the job on the pool.
  auto job = [&ctx] { return platform::status(ctx); };
  auto r = co_await on_worker(ctx, std::move(job));
  co_return r ? Answer(r->to_json()) : answer_error(r.error());
}

boost::asio::awaitable<Answer> voice_start(CommandContext& ctx, CommandArgs args) {
  if (!from_main(args)) co_return not_main();
  std::string session = args.text("sessionId"), owner = args.text("ownerKey");
  auto r = co_await begin(ctx, std::move(session), std::move(owner), std::nullopt);
  co_return done(r);
}

boost::asio::awaitable<Answer> voice_speak(CommandContext& ctx, CommandArgs args) {
  if (!from_main(args)) co_return not_main();
  std::string text = args.text("text");
  // The size is counted in bytes. Text made only of white space is refused like empty text, but
  // accepted text goes on untrimmed.
  if (text.size() > kMaxSpeechText || text.find('\0') != std::string::npos || trim_white_space(text).empty())
    co_return answer_error(NativeError::invalid("Choose between 1 byte and 64 KiB of reply text to read aloud"));
  std::string session = args.text("sessionId"), owner = args.text("ownerKey");
  std::optional<std::string> speech(std::move(text));
  auto r = co_await begin(ctx, std::move(session), std::move(owner), std::move(speech));
  co_return done(r);
}

boost::asio::awaitable<Answer> voice_stop(CommandContext& ctx, CommandArgs args) {
  if (!from_main(args)) co_return not_main();
  std::string session = args.text("sessionId");
  if (!valid_identifier(session)) co_return answer_error(NativeError::invalid("Invalid voice session"));
  auto state = ctx.states().try_get<VoiceState>();
  // A session the state does not allow answers null, not an error, so a late or repeated stop
  // succeeds. The lease is not taken here: the bridge ends a stopped session with its own event,
  // which is still checked against it.
  if (!state || !state->allows(session)) co_return Answer(Json(nullptr));
  auto job = [&ctx, session] { return platform::stop(ctx, session, false); };
  co_return done(co_await on_worker(ctx, std::move(job)));
}

boost::asio::awaitable<Answer> voice_cancel(CommandContext& ctx, CommandArgs args) {
  if (!from_main(args)) co_return not_main();
  std::string session = args.text("sessionId");
  if (!valid_identifier(session)) co_return answer_error(NativeError::invalid("Invalid voice session"));
  auto state = ctx.states().try_get<VoiceState>();
  // Taking the lease comes first because the callbacks consult the same state: the session is
  // closed to them before the native side is told. Without a lease there is nothing to cancel, so
  // no event is sent.
  auto lease = state ? state->take(session) : std::nullopt;
  if (!lease) co_return Answer(Json(nullptr));
  // The number continues the lease's count: with events at 7, this one carries 8. It is emitted
  // before the native call is awaited, so the page hears of the cancel even if the main thread
  // does not respond.
  VoiceEvent cancelled{lease->session_id, lease->owner_key, lease->events + 1, "cancelled", ""};
  ctx.emit("voice-event", cancelled.to_json(), catalogue::EventTarget::webview("main"));
  auto job = [&ctx, session] { return platform::stop(ctx, session, true); };
  co_return done(co_await on_worker(ctx, std::move(job)));
}
}  // namespace

boost::asio::awaitable<Result<Ok, NativeError>> begin(CommandContext& ctx, std::string session_id,
                                                      std::string owner_key, std::optional<std::string> text) {
  auto state = ctx.states().try_get<VoiceState>();
  if (!state) co_return fail(NativeError::invalid("Voice state is unavailable"));
  // The reservation must come before the start: the job on the main thread asks permit, which
  // looks for this session in the state and would otherwise refuse it.
  if (auto reserved = state->reserve(session_id, owner_key); !reserved) co_return fail(reserved.error());
  // Named, not a temporary of the co_await expression (see fs/pool_task.hpp).
  auto job = [&ctx, session_id, text] { return platform::start(ctx, session_id, text); };
  auto started = co_await on_worker(ctx, std::move(job));
  // A start that timed out may still be waiting on the main thread. With the lease gone, its
  // permit check fails when it runs, so the bridge is not started late.
  if (!started) (void)state->take(session_id);
  co_return started;
}

void cancel_all(CommandContext& ctx) {
  auto state = ctx.states().try_get<VoiceState>();
  if (!state) return;
  // Passing no session id takes whichever lease is held. It is taken before the native cancel is
  // queued, so events arriving in between find no owner.
  if (auto lease = state->take(std::nullopt)) platform::cancel_soon(ctx, lease->session_id);
}

void register_voice_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::voice_status, voice_status);
  table.task(CommandId::voice_start, voice_start);
  table.task(CommandId::voice_speak, voice_speak);
  table.task(CommandId::voice_stop, voice_stop);
  table.task(CommandId::voice_cancel, voice_cancel);
}

}  // namespace velmar::voice
