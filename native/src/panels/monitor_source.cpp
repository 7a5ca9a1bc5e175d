#include "panels/monitor_source.hpp"

namespace velmar::panels {

const Monitor* main_monitor(const std::vector<Monitor>& monitors) {
  for (const auto& m : monitors)
    if (m.primary) return &m;
  return monitors.empty() ? nullptr : &monitors.front();
}

}  // namespace velmar::panels
