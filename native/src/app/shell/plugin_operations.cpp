/*
 * Answers a page's plugin call by finding its name in a constant table, decoding the payload
 * against that row's arguments and running the matching branch under a guard. The same table is
 * handed out to callers that need the declarations. A new operation needs both a row and a branch:
 * with a window, a row without a branch would fall through to the null answer and look like
 * success.
 */
#include "app/shell/plugin_operations.hpp"

#include <glib.h>

#include <array>

#include "app/config_dir.hpp"
#include "catalogue/body_guard.hpp"

namespace velmar::app {

namespace {

using catalogue::ArgEntry;
using catalogue::ArgType;
using catalogue::CommandEntry;

constexpr ArgEntry kListen[] = {
    {"event", ArgType::Text, false}, {"target", ArgType::Any, true}, {"handler", ArgType::U64, false}};
constexpr ArgEntry kUnlisten[] = {{"event", ArgType::Text, false}, {"eventId", ArgType::U32, false}};
constexpr ArgEntry kEmitTo[] = {
    {"event", ArgType::Text, false}, {"target", ArgType::Any, true}, {"payload", ArgType::Any, true}};
constexpr std::string_view kDirectories[] = {"Home", "AppConfig"};
constexpr ArgEntry kResolveDirectory[] = {{"directory", ArgType::Enum, false, kDirectories}};
constexpr ArgEntry kAttention[] = {{"value", ArgType::Any, true}};

constexpr CommandEntry op(std::string_view name, std::span<const ArgEntry> args = {}) {
  return CommandEntry{name, catalogue::ExecKind::MainThread, args, false, 0};
}

constexpr std::array kOperations = {
    op("plugin:event|listen", kListen),
    op("plugin:event|unlisten", kUnlisten),
    op("plugin:event|emit_to", kEmitTo),
    op("plugin:path|resolve_directory", kResolveDirectory),
    op("plugin:window|close"),
    op("plugin:window|destroy"),
    op("plugin:window|start_dragging"),
    op("plugin:window|toggle_maximize"),
    op("plugin:window|request_user_attention", kAttention),
};

// For example, a bad target in a listen call gives "invalid args `target` for command
// `plugin:event|listen`: expected {kind, label}".
catalogue::Answer invalid(const CommandEntry& op, std::string_view key, std::string_view inner) {
  return catalogue::answer_error_text("invalid args `" + std::string(key) + "` for command `" + std::string(op.name) +
                                      "`: " + std::string(inner));
}

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const CommandEntry> plugin_operations() { return kOperations; }

catalogue::Answer PluginOperations::handle(std::string_view name, const catalogue::Payload& payload,
                                           const std::string& view, WindowControls* window) {
  for (const CommandEntry& op : kOperations) {
    if (op.name != name) continue;
    auto args = catalogue::decode_args(op, payload, view);
    // A decoding error is answered here, so run() only ever sees arguments that matched the row.
    if (!args) return catalogue::answer_error_text(std::move(args).error());
    return catalogue::guarded(op.name, [&] { return run(op, *args, view, window); });
  }
  return catalogue::answer_error_text("Command " + std::string(name) + " not found");
}

catalogue::Answer PluginOperations::run(const CommandEntry& op, const catalogue::CommandArgs& args,
                                        const std::string& view, WindowControls* window) {
  const std::string_view name = op.name;
  if (name == "plugin:event|listen") {
    ListenerTarget target;
    if (!parse_listener_target(args.json("target"), target)) return invalid(op, "target", "expected {kind, label}");
    return Json(events_.listen(view, args.text("event"), std::move(target), args.unsigned_int("handler")));
  }
  if (name == "plugin:event|unlisten") {
    // The row declares eventId as U32, which is what keeps this narrowing from losing bits; change
    // both together.
    events_.unlisten(view, args.text("event"), static_cast<std::uint32_t>(args.unsigned_int("eventId")));
    return Json(nullptr);
  }
  if (name == "plugin:event|emit_to") {
    catalogue::EventTarget target;
    if (!parse_event_target(args.json("target"), target)) return invalid(op, "target", "expected {kind, label}");
    const auto event = args.text("event");
    // Checked before emit_, so a refused event reaches no listener. A malformed target is reported
    // ahead of the refusal.
    if (!view_may_emit(view, event)) return catalogue::answer_error_text("The web view " + view + " may not send " + event);
    emit_(event, args.json("payload"), target, view);
    return Json(nullptr);
  }
  if (name == "plugin:path|resolve_directory") {
    const auto which = args.text("directory");
    if (which == "Home") return Json(g_get_home_dir());
    // The decoder admits only the two names of kDirectories.
    auto dir = app_config_dir();
    if (!dir) return catalogue::answer_error_text(dir.error());
    return Json(dir->string());
  }

  // Event and path operations have returned by now, so they also work for a view without a window.
  // Everything below may use the pointer unchecked.
  if (!window) return catalogue::answer_error_text("window not found");
  if (name == "plugin:window|close") {
    window->close();
  } else if (name == "plugin:window|destroy") {
    window->destroy();
  } else if (name == "plugin:window|start_dragging") {
    if (auto started = window->start_dragging(); !started) return catalogue::answer_error_text(started.error());
  } else if (name == "plugin:window|toggle_maximize") {
    window->toggle_maximize();
  } else if (name == "plugin:window|request_user_attention") {
    // Only the presence of the argument counts; its content is never read.
    window->request_attention(args.has("value"));
  }
  return Json(nullptr);
}

}  // namespace velmar::app
