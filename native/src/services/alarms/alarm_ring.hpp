#pragma once
// `alarm_ring`: the page's alarm went off. The window `main` comes to the
// front, then the desktop shows a notification named after the document's
// path, so a later ring of the same document replaces it.
#include <string>
#include <string_view>

#include "catalogue/handler_table.hpp"

namespace velmar::alarms {

inline constexpr std::size_t kMaxAlarmText = 1024;
inline constexpr std::string_view kIdentifierPrefix = "velmar.alarm:";

// What the alarm needs of the desktop (main thread); registered as a
// process-wide state by app/, faked by the tests.
class AlarmDesk {
 public:
  virtual ~AlarmDesk() = default;
  // Un-minimises, shows and raises the window `main`; nothing when it is gone.
  virtual void raise_main_window() = 0;
  // Posts (or replaces) the notification `id`; never waits for it.
  virtual void notify(const std::string& id, const std::string& title, const std::string& body) = 0;
};

void register_alarm_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::alarms
