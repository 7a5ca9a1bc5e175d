#pragma once
// The tray's list of the Inbox and the Next files: its items built from
// the feed, their sizes, the hit tests and what a press and release mean.
// List coordinates start at the top left, y growing downward, as the list
// scrolls. Text is measured by the window side, through `TrayTextMeasure`.
#include <optional>
#include <string>
#include <vector>

#include "panels/colour.hpp"
#include "panels/geometry.hpp"
#include "support/json.hpp"

namespace velmar::panels {

namespace tray_list {
inline constexpr double kHeadingHeight = 30;
inline constexpr double kRowWithContextPad = 24;
inline constexpr double kRowWithContextMin = 40;
inline constexpr double kRowPad = 12;
inline constexpr double kRowMin = 28;
inline constexpr double kMessageHeight = 28;
inline constexpr double kSeparatorHeight = 13;
inline constexpr double kTopInset = 4;
inline constexpr double kBottomInset = 8;
inline constexpr double kSideMargin = 18;
inline constexpr double kRowHitInset = 8;
inline constexpr const char* kLoading = "Loading…";
inline constexpr const char* kInboxEmpty = "All clear";
inline constexpr const char* kNextEmpty = "Nothing next";
inline constexpr const char* kNextFilteredEmpty = "Nothing next in these Projects";
inline constexpr const char* kUntitled = "Untitled";
inline constexpr const char* kInboxLink = "inbox";
}  // namespace tray_list

enum class TrayItemKind { heading = 0, file = 1, message = 2, separator = 3 };

struct TrayItem {
  TrayItemKind kind = TrayItemKind::heading;
  Rect frame;
  std::string text;
  std::string detail;
  Json path;  // the entry's value as given; only a text opens
  std::optional<Colour> dot;
  Rect chip_rect;  // zero for headings without the chip
  std::string link;
  Rect link_rect;
  double text_height = 0;
};

class TrayTextMeasure {
 public:
  virtual ~TrayTextMeasure() = default;
  virtual double section_title_width(const std::string& text) = 0;
  virtual double chip_label_width(const std::string& text) = 0;
  // The file title wrapped within `width`.
  virtual double title_height(const std::string& text, double width) = 0;
};

struct TrayListInput {
  bool has_feed = false;
  bool ready = false;
  bool show_inbox = true;
  bool show_next = true;
  std::vector<Json> inbox;
  std::vector<Json> next;  // already narrowed by the project filter
  bool next_filtered = false;
  std::string filter_label;
  double width = 0;
};

struct TrayListModel {
  std::vector<TrayItem> items;
  double content_height = 0;
};

TrayListModel build_tray_list(const TrayListInput& in, TrayTextMeasure& measure);

// The index of the file row under `p` (its frame less 8 on each side), -1 for none.
int tray_row_at(const std::vector<TrayItem>& items, Point p);
// The first heading whose chip, or whose link, holds `p`; -1 for none.
int tray_chip_item_at(const std::vector<TrayItem>& items, Point p);
int tray_link_item_at(const std::vector<TrayItem>& items, Point p);

// What the pointer does to the list: hover, press and release.
struct TrayListPointer {
  int hovered = -1;
  int pressed = -1;
  bool chip_hovered = false, chip_pressed = false;
  bool link_hovered = false, link_pressed = false;

  struct Action {
    enum Kind { none, open_view, open_file, filter_menu } kind = none;
    std::string text;  // the view or the path
    Point at;          // the menu's top left, below the chip
  };

  // A rebuild clears the row hover, the row press and the chip hover.
  void rebuilt();
  // Whether anything changed (and the list needs drawing).
  bool hover(const std::vector<TrayItem>& items, Point p);
  void exited();
  Action down(const std::vector<TrayItem>& items, Point p);
  Action up(const std::vector<TrayItem>& items, Point p);
};

}  // namespace velmar::panels
