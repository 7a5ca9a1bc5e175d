/*
 * Answers five page commands about narration by turning each into a step run through answer_step.
 * A handler first refuses a request from another window, then takes what it needs from the
 * arguments into a closure, and co_returns whatever answer_step makes of that closure's result.
 * The handlers that change settings answer JSON null on success, and a failure from the settings
 * object leaves the step early as its error.
 */
#include "narration/narration_commands.hpp"

#include "narration/command_answer.hpp"
#include "narration/saved_reading.hpp"
#include "narration/status.hpp"
#include "narration/voice_settings.hpp"

namespace velmar::narration {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using JsonResult = Result<Json, NativeError>;

boost::asio::awaitable<Answer> read(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return not_main();
  // `states` is captured by reference, so the object behind it must stay alive until the awaited
  // step has ended. A missing "metadataOnly" counts as false.
  auto step = [&states = ctx.states(), owner = args.text("ownerPath"), id = args.text("audioId"),
               metadata_only = args.opt_boolean("metadataOnly").value_or(false)]() -> JsonResult {
    return read_narration(states, owner, id, metadata_only);
  };
  co_return co_await answer_step(ctx, std::move(step));
}

boost::asio::awaitable<Answer> status(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return not_main();
  // Stays empty both when no provider is given and when the name is not a known one;
  // narration_status cannot tell the two apart.
  std::optional<Provider> provider;
  if (auto name = args.opt_text("provider")) provider = provider_from_name(*name);
  auto step = [settings = voice_settings(ctx.states()), refresh = args.boolean("refresh"), provider]() -> JsonResult {
    return narration_status(*settings, refresh, provider);
  };
  co_return co_await answer_step(ctx, std::move(step));
}

// `provider`, or Gemini when it is left out.
Provider provider_or_gemini(const CommandArgs& args) {
  // A name that provider_from_name does not know also ends as Gemini, not as an error.
  auto name = args.opt_text("provider");
  return name ? provider_from_name(*name).value_or(Provider::Gemini) : Provider::Gemini;
}

boost::asio::awaitable<Answer> set_provider(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return not_main();
  auto step = [settings = voice_settings(ctx.states()), provider = provider_or_gemini(args)]() -> JsonResult {
    VELMAR_TRY_VOID(settings->save_preferred_provider(provider));
    return Json(nullptr);
  };
  co_return co_await answer_step(ctx, std::move(step));
}

boost::asio::awaitable<Answer> set_key(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return not_main();
  // The entered text is wiped in the arguments at once; only the checked,
  // trimmed copy travels on, in a buffer wiped when the step ends.
  auto checked = checked_provider_key(args.json("key").get_ref<const std::string&>());
  // Wiping comes before the result is looked at, so the text of a refused key is wiped too.
  args.wipe_text("key");
  if (!checked) co_return answer_error(checked.error());
  // Shared ownership lets the closure and this coroutine use one buffer, so passing the key on
  // makes no second copy of its text.
  auto key = std::make_shared<age::WipedBytes>(std::move(*checked));
  auto step = [settings = voice_settings(ctx.states()), provider = provider_or_gemini(args), key]() -> JsonResult {
    VELMAR_TRY_VOID(settings->store_key(provider, key->view()));
    return Json(nullptr);
  };
  co_return co_await answer_step(ctx, std::move(step));
}

boost::asio::awaitable<Answer> clear_key(CommandContext& ctx, CommandArgs args) {
  if (from_other_window(args)) co_return not_main();
  auto step = [settings = voice_settings(ctx.states()), provider = provider_or_gemini(args)]() -> JsonResult {
    VELMAR_TRY_VOID(settings->delete_key(provider));
    return Json(nullptr);
  };
  co_return co_await answer_step(ctx, std::move(step));
}

}  // namespace

// The handlers have internal linkage, so a new one also needs its entry here to be reachable.
void register_narration_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::narration_read, read);
  table.task(CommandId::narration_status, status);
  table.task(CommandId::narration_set_provider, set_provider);
  table.task(CommandId::narration_set_key, set_key);
  table.task(CommandId::narration_clear_key, clear_key);
}

}  // namespace velmar::narration
