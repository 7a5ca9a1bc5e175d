/*
 * Handles the alarm command: checks the calling window and the three texts, then raises the main
 * window and posts a notification through the desk, if there is one.
 */
#include "services/alarms/alarm_ring.hpp"

namespace velmar::alarms {

namespace {
using catalogue::Answer;

// The limit counts bytes, not characters, and is inclusive.
bool acceptable(const std::string& text) { return text.size() <= kMaxAlarmText && text.find('\0') == std::string::npos; }

Answer alarm_ring(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args) {
  if (args.calling_window() != "main") return answer_error(NativeError::invalid("Alarms belong to the main webview"));
  const std::string path = args.text("path"), title = args.text("title"), body = args.text("body");
  // All three are checked before the desk is touched, so a refused alarm neither raises the window
  // nor notifies.
  for (const std::string* text : {&path, &title, &body})
    if (!acceptable(*text)) return answer_error(NativeError::invalid("Alarm text is too long"));
  // Without a desk (no desktop session) the alarm still answers: whether a
  // notification shows is never reported.
  if (auto desk = ctx.states().try_get<AlarmDesk>()) {
    desk->raise_main_window();
    // The identifier depends on the path alone, so alarms for one path share it whatever their
    // title.
    desk->notify(std::string(kIdentifierPrefix) + path, title, body);
  }
  return Answer(Json(nullptr));
}
}  // namespace

void register_alarm_handlers(catalogue::HandlerTable& table) {
  table.main_thread(catalogue::CommandId::alarm_ring, alarm_ring);
}

}  // namespace velmar::alarms
