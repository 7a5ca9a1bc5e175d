#include "panels/quick_search_bridge.hpp"

#include "support/json_bounded.hpp"
#include "support/utf8.hpp"

namespace velmar::panels {

void QuickSearchStatus::store(Json status) {
  std::lock_guard lock(mutex_);
  status_ = std::move(status);
}

Json QuickSearchStatus::latest() const {
  std::lock_guard lock(mutex_);
  return status_ ? *status_ : Json();
}

std::optional<std::string> quick_search_payload_refusal(std::string_view text) {
  if (text.size() > kMaxQuickSearchPayloadBytes) return "Quick Search payload is too large";
  if (text.find('\0') != std::string_view::npos) return "Quick Search payload contains a NUL byte";
  return std::nullopt;
}

std::optional<QuickSearchEvent> quick_search_event(const char* kind, const char* payload) {
  if (!kind || !payload) return std::nullopt;
  static constexpr std::pair<std::string_view, const char*> kEvents[] = {
      {"query", "quick-search-query"},
      {"activate", "quick-search-activate"},
      {"option", "quick-search-option"},
      {"status", "quick-search-status"},
  };
  const std::string k = lossy_utf8(kind);
  for (const auto& [reported, event] : kEvents) {
    if (k != reported) continue;
    Json value = parse_bounded(lossy_utf8(payload));
    if (value.is_discarded()) return std::nullopt;
    return QuickSearchEvent{event, std::move(value)};
  }
  return std::nullopt;
}

void install_quick_search_bridge(QuickSearchPanel& panel, std::shared_ptr<QuickSearchStatus> status,
                                 std::function<void(QuickSearchEvent)> send) {
  // Nothing answers a failed hand-over at start-up: the panel then simply
  // never reports.
  (void)panel.post_install([status = std::move(status), send = std::move(send)](const char* kind, const char* payload) {
    auto event = quick_search_event(kind, payload);
    if (!event) return;
    if (event->name == "quick-search-status") status->store(event->payload);
    send(std::move(*event));
  });
}

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;

Answer handed_over(const Result<Ok, std::string>& posted) {
  if (!posted) return catalogue::answer_error_text(posted.error());
  return Json();
}

std::shared_ptr<QuickSearchPanel> panel_of(CommandContext& ctx) { return ctx.states().try_get<QuickSearchPanel>(); }

Answer not_available(const char* command) {
  return answer_error(NativeError::unsupported(std::string(command) + " is not available in this build"));
}

// The text goes to the panel unparsed: one that is not a JSON object still
// answers null, and the panel ignores it.
template <auto Post>
Answer relay_document(CommandContext& ctx, const CommandArgs& args, const char* key, const char* command) {
  std::string text = args.text(key);
  if (auto refusal = quick_search_payload_refusal(text)) return catalogue::answer_error_text(*refusal);
  auto panel = panel_of(ctx);
  if (!panel) return not_available(command);
  return handed_over(((*panel).*Post)(std::move(text)));
}

Answer quick_search_configure(CommandContext& ctx, const CommandArgs& args) {
  return relay_document<&QuickSearchPanel::post_configure>(ctx, args, "config", "quick_search_configure");
}

Answer quick_search_set_results(CommandContext& ctx, const CommandArgs& args) {
  return relay_document<&QuickSearchPanel::post_results>(ctx, args, "results", "quick_search_set_results");
}

Answer quick_search_set_suspended(CommandContext& ctx, const CommandArgs& args) {
  auto panel = panel_of(ctx);
  if (!panel) return not_available("quick_search_set_suspended");
  return handed_over(panel->post_suspended(args.boolean("suspended")));
}

Answer quick_search_show(CommandContext& ctx, const CommandArgs&) {
  auto panel = panel_of(ctx);
  if (!panel) return not_available("quick_search_show");
  return handed_over(panel->post_show());
}

Answer quick_search_request_access(CommandContext& ctx, const CommandArgs&) {
  auto panel = panel_of(ctx);
  if (!panel) return not_available("quick_search_request_access");
  return handed_over(panel->post_request_access());
}

Answer quick_search_status(CommandContext& ctx, const CommandArgs&) {
  auto status = ctx.states().try_get<QuickSearchStatus>();
  return status ? status->latest() : Json();
}

}  // namespace

void register_quick_search_handlers(catalogue::HandlerTable& table) {
  table.main_thread(CommandId::quick_search_configure, quick_search_configure);
  table.main_thread(CommandId::quick_search_set_results, quick_search_set_results);
  table.main_thread(CommandId::quick_search_set_suspended, quick_search_set_suspended);
  table.main_thread(CommandId::quick_search_show, quick_search_show);
  table.main_thread(CommandId::quick_search_request_access, quick_search_request_access);
  table.main_thread(CommandId::quick_search_status, quick_search_status);
}

}  // namespace velmar::panels
