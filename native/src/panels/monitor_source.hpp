#pragma once
// The displays panels are placed on, in y-up desktop coordinates. The
// window system fills it; tests hand in their own lists, since a virtual X
// server shows a single monitor.
#include <string>
#include <vector>

#include "panels/geometry.hpp"

namespace velmar::panels {

struct Monitor {
  std::string key;  // names this display in every panel setting
  Rect frame;       // the whole display
  Rect visible;     // without panels and docks
  bool primary = false;
  std::string name;  // as the display calls itself; may be empty
};

class MonitorSource {
 public:
  virtual ~MonitorSource() = default;
  // In the window system's order.
  virtual std::vector<Monitor> monitors() = 0;
  // The height of the whole desktop, for the conversion to window coordinates.
  virtual double desktop_height() = 0;
};

// The primary monitor, else the first; null when there is none.
const Monitor* main_monitor(const std::vector<Monitor>& monitors);

}  // namespace velmar::panels
