#pragma once
// Command `get_app_icon`: the icon of a granted path as a PNG data URL. At
// most two extractions run at once; a third request is refused at once.
#include <atomic>

#include "bridge/app_icon_entries.hpp"
#include "catalogue/handler_table.hpp"

namespace velmar::services {

struct AppIconService {
  explicit AppIconService(bridge::AppIconEntries e) : entries(e) {}
  static constexpr unsigned kMaxInFlight = 2;
  const bridge::AppIconEntries entries;
  std::atomic<unsigned> in_flight{0};
};

void register_app_icon_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::services
