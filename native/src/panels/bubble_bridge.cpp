#include "panels/bubble_bridge.hpp"

#include "fs/pool_task.hpp"
#include "panels/bubble_settings.hpp"
#include "support/json_bounded.hpp"
#include "support/utf8.hpp"

namespace velmar::panels {

std::optional<std::string> bubble_feed_refusal(std::string_view feed) {
  if (feed.size() > kMaxBubbleFeedBytes) return "Bubble feed is too large";
  if (feed.find('\0') != std::string_view::npos) return "Bubble feed contains a NUL byte";
  return std::nullopt;
}

std::optional<BubbleEvent> bubble_event(const char* kind, const char* payload) {
  if (!kind || !payload) return std::nullopt;
  static constexpr std::pair<std::string_view, const char*> kEvents[] = {
      {"open-file", "bubble-open-file"},
      {"open-view", "bubble-open-view"},
      {"create-file", "bubble-create-file"},
      {"enabled-changed", "bubble-enabled-changed"},
  };
  const std::string k = lossy_utf8(kind);
  for (const auto& [reported, event] : kEvents) {
    if (k != reported) continue;
    Json value = parse_bounded(lossy_utf8(payload));
    if (value.is_discarded()) return std::nullopt;
    return BubbleEvent{event, std::move(value)};
  }
  return std::nullopt;
}

void install_bubble_bridge(BubblePanel& panel, std::function<void(BubbleEvent)> send) {
  panel.post_install([send = std::move(send)](const char* kind, const char* payload) {
    if (auto event = bubble_event(kind, payload)) send(std::move(*event));
  });
}

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;

Answer bubble_enabled(CommandContext& ctx, const CommandArgs&) {
  auto store = ctx.states().try_get<PanelSettings>();
  // Without a settings store nothing was ever switched off.
  return Json(store ? BubbleSettings(*store).enabled() : true);
}

// Answers once the switch is on disk, so a failed write is the command's
// error; the wait runs on the blocking pool. The bubble hears of the change
// from the store.
boost::asio::awaitable<Answer> bubble_set_enabled(CommandContext& ctx, CommandArgs args) {
  auto store = ctx.states().try_get<PanelSettings>();
  if (!store) co_return answer_error(NativeError::unsupported("bubble_set_enabled is not available in this build"));
  const bool on = args.boolean("enabled");
  // Named, not a temporary of the co_await expression: GCC 12 destroys such
  // temporaries twice, and the second release of `store` freed the registry's
  // settings store while it was still registered.
  auto write = [store, on]() -> Result<Json, NativeError> {
    const auto number = BubbleSettings(*store).set_enabled(on);
    VELMAR_TRY_VOID(store->written(number, kPanelSettingsFlushLimit));
    return Json();
  };
  co_return co_await answer_from_pool(ctx, "Switch the bubble", std::move(write));
}

Answer bubble_set_feed(CommandContext& ctx, const CommandArgs& args) {
  std::string feed = args.text("feed");
  if (auto refusal = bubble_feed_refusal(feed)) return catalogue::answer_error_text(*refusal);
  // Without a bubble the feed has nowhere to go; the page sends it again
  // whenever its lists change.
  if (auto panel = ctx.states().try_get<BubblePanel>()) panel->post_feed(std::move(feed));
  return Json();
}

}  // namespace

void register_bubble_handlers(catalogue::HandlerTable& table) {
  table.main_thread(CommandId::bubble_enabled, bubble_enabled);
  table.task(CommandId::bubble_set_enabled, bubble_set_enabled);
  table.main_thread(CommandId::bubble_set_feed, bubble_set_feed);
}

}  // namespace velmar::panels
