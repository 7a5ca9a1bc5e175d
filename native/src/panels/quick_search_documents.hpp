#pragma once
// The Quick Search panel's documents: the page's configuration and results
// turned into list entries, and the geometry the panel is laid out by. The
// list counts y downwards from its top; the panel's own frame is y-up.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "panels/colour.hpp"
#include "panels/geometry.hpp"
#include "support/json.hpp"

namespace velmar::panels {

inline constexpr double kQuickSearchWidth = 680;
inline constexpr double kQuickSearchStrip = 58;
inline constexpr double kQuickSearchListMax = 432;
inline constexpr double kQuickSearchHeaderHeight = 28;
inline constexpr double kQuickSearchRowHeight = 44;
inline constexpr std::size_t kQuickSearchMaxRows = 80;
inline constexpr std::size_t kQuickSearchMaxShortcuts = 4;
inline constexpr std::size_t kQuickSearchMaxShortcutUnits = 40;

enum class EntryKind : std::int64_t { header = 0, row = 1, message = 2 };

struct QuickSearchEntry {
  EntryKind kind = EntryKind::row;
  std::string id;
  std::string title;
  std::string subtitle;
  std::string symbol;
  Rect frame;  // in the list, y down
};

struct QuickSearchOption {
  std::string id;
  std::string title;
  bool checked = false;
};

// What the list shows: every entry in order, and the rows among them (by
// index into `entries`), in which the selection counts.
struct QuickSearchList {
  std::vector<QuickSearchEntry> entries;
  std::vector<std::size_t> rows;
  std::int64_t selected = -1;
  std::optional<QuickSearchOption> option;

  const QuickSearchEntry* row(std::int64_t index) const;
};

struct QuickSearchConfig {
  std::optional<Colour> accent;
  std::optional<std::vector<std::string>> shortcuts;
};

// The accent is trimmed of spaces and tabs first; the shortcuts keep the
// first four texts of at most 40 UTF-16 units.
QuickSearchConfig parse_quick_search_config(const Json& config);

// The JSON object of a text, or none (not JSON, or not an object).
std::optional<Json> quick_search_object(const char* text);

// The entries a results document lists (at most 80 rows), its option, and
// the selection: the row of `keep_id` when there is one, else the first.
QuickSearchList quick_search_entries(const Json& results, const std::optional<std::string>& keep_id);

// The next selection for a step of +1 or -1, wrapping at both ends; -1
// without rows.
std::int64_t move_selection(std::int64_t selected, int step, std::size_t rows);

struct QuickSearchLayout {
  double list_visible = 0;  // L: 0 without entries
  double panel_height = kQuickSearchStrip;
  double list_height = 0;   // the whole list, of which L shows
};
QuickSearchLayout quick_search_layout(const std::vector<QuickSearchEntry>& entries);

// The panel's top edge and left edge on a monitor (y-up): centred, its top
// at 22 % of the monitor's height from the monitor's top.
struct QuickSearchPlace {
  double top = 0;
  double x = 0;
};
QuickSearchPlace quick_search_place(const Rect& monitor_frame);

// The option chip: right of the first header or message line, none without
// an option with a title or without such a line. `label_width` is the
// label's measured width.
Rect quick_search_option_frame(const QuickSearchList& list, double view_width, double label_width);

}  // namespace velmar::panels
