/*
 * Lays out the tray's sections as a flat run of items and turns pointer events on them into
 * actions. A running y starts at the top inset and grows by each item's height, so frames stack
 * without gaps. The hit tests search those items and return an index into the whole list, or -1.
 * TrayListPointer keeps such indices between events, so they mean something only for the items
 * they were found in.
 */
#include "panels/tray_list.hpp"

#include <algorithm>

namespace velmar::panels {

using namespace tray_list;

namespace {

// A missing key, a value of another type and an entry that is not an object all give the fallback.
std::string text_or(const Json& entry, const char* key, const char* fallback) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Advances y past the new item. The returned reference is good only until the next item is added,
// since the vector may then move its storage.
TrayItem& add_item(std::vector<TrayItem>& items, TrayItemKind kind, double& y, double width, double height) {
  TrayItem item;
  item.kind = kind;
  item.frame = {0, y, width, height};
  y += height;
  items.push_back(std::move(item));
  return items.back();
}

void add_section(std::vector<TrayItem>& items, double& y, const TrayListInput& in, TrayTextMeasure& measure,
                 const char* title, const std::vector<Json>& files, const char* empty, bool chip) {
  TrayItem& heading = add_item(items, TrayItemKind::heading, y, in.width, kHeadingHeight);
  heading.text = title;
  // The count stays empty without a feed or files, and the inbox link's width relies on that.
  if (in.has_feed && !files.empty()) heading.detail = std::to_string(files.size());
  if (chip) {
    const double title_width = measure.section_title_width(title);
    // A label 90 wide gives a chip of 116; one of 140 gives 166, cut to 150. The chip then shrinks
    // to leave the title room, but the floor of 40 comes last and wins on a narrow list.
    double w = std::min(measure.chip_label_width(in.filter_label) + 26, 150.0);
    w = std::min(w, heading.frame.width - 9 - kSideMargin - title_width - 34);
    w = std::max(w, 40.0);
    heading.chip_rect = {heading.frame.max_x() - 9 - w, heading.frame.y + 7, w, 20};
  }
  // Tested before the empty case, so a list that has not arrived yet reads as loading and not as
  // empty.
  if (!in.has_feed || !in.ready) {
    add_item(items, TrayItemKind::message, y, in.width, kMessageHeight).text = kLoading;
    return;
  }
  if (files.empty()) {
    add_item(items, TrayItemKind::message, y, in.width, kMessageHeight).text = empty;
    return;
  }
  for (const auto& entry : files) {
    const std::string context = text_or(entry, "context", "");
    const std::string name = text_or(entry, "title", kUntitled);
    const double text_height = measure.title_height(name, in.width - 2 * kSideMargin);
    // A context line selects a different padding and minimum; a tall title stretches the row
    // beyond that minimum.
    const double height = context.empty() ? std::max(kRowPad + text_height, kRowMin)
                                          : std::max(kRowWithContextPad + text_height, kRowWithContextMin);
    TrayItem& row = add_item(items, TrayItemKind::file, y, in.width, height);
    row.text = name;
    row.text_height = text_height;
    // Kept as raw JSON; up() checks that it is a string, so a row with any other path can be
    // hovered but opens nothing.
    if (auto it = entry.find("path"); it != entry.end()) row.path = *it;
    row.detail = context;
    if (auto it = entry.find("color"); it != entry.end()) row.dot = colour_from_hex(*it);
  }
}

// The right and bottom edges are outside. With rows at y 40 to 70 and 70 to 100, a point at 70
// belongs to the second alone.
bool inside(const Rect& r, Point p) { return p.x >= r.x && p.y >= r.y && p.x < r.max_x() && p.y < r.max_y(); }

}  // namespace

TrayListModel build_tray_list(const TrayListInput& in, TrayTextMeasure& measure) {
  TrayListModel out;
  double y = kTopInset;
  if (in.show_inbox) {
    add_section(out.items, y, in, measure, "INBOX", in.inbox, kInboxEmpty, false);
    // The inbox comes first, so its heading is the front item. It is fetched after add_section()
    // because the items added there may have moved it.
    TrayItem& heading = out.items.front();
    heading.link = kInboxLink;
    // With a title 40 wide and a count 10 wide this is 40 + 5 + 10 + 16 = 71, so the link spans x
    // 12 to 95.
    const double link_width = measure.section_title_width("INBOX") + 5 +
                              (heading.detail.empty() ? 0 : measure.section_title_width(heading.detail)) + 16;
    heading.link_rect = {12, heading.frame.y + 5, link_width + 12, heading.frame.height - 6};
  }
  if (in.show_next) {
    if (!out.items.empty()) add_item(out.items, TrayItemKind::separator, y, in.width, kSeparatorHeight);
    add_section(out.items, y, in, measure, "NEXT", in.next, in.next_filtered ? kNextFilteredEmpty : kNextEmpty, true);
  }
  // With both sections hidden the height is 0, not the sum of the insets.
  out.content_height = out.items.empty() ? 0 : y + kBottomInset;
  return out;
}

int tray_row_at(const std::vector<TrayItem>& items, Point p) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& f = items[i].frame;
    if (items[i].kind == TrayItemKind::file &&
        inside({f.x + kRowHitInset, f.y, f.width - 2 * kRowHitInset, f.height}, p))
      return static_cast<int>(i);
  }
  return -1;
}

int tray_chip_item_at(const std::vector<TrayItem>& items, Point p) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].kind == TrayItemKind::heading && inside(items[i].chip_rect, p)) return static_cast<int>(i);
  return -1;
}

int tray_link_item_at(const std::vector<TrayItem>& items, Point p) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!items[i].link.empty() && inside(items[i].link_rect, p)) return static_cast<int>(i);
  return -1;
}

void TrayListPointer::rebuilt() {
  hovered = -1;
  pressed = -1;
  chip_hovered = false;
}

// The result tells whether any hover state changed, so moving within one row reports false.
bool TrayListPointer::hover(const std::vector<TrayItem>& items, Point p) {
  const int row = tray_row_at(items, p);
  const bool chip = tray_chip_item_at(items, p) >= 0;
  const bool link = tray_link_item_at(items, p) >= 0;
  if (row == hovered && chip == chip_hovered && link == link_hovered) return false;
  hovered = row;
  chip_hovered = chip;
  link_hovered = link;
  return true;
}

// A pressed row is kept, so dragging out and back before the release still opens it.
void TrayListPointer::exited() {
  hovered = -1;
  chip_hovered = false;
  link_hovered = false;
}

// The link is tried first, then the chip, then the rows. The chip acts at once, with its menu 4
// beyond the chip's far edge, while link and row wait for up().
TrayListPointer::Action TrayListPointer::down(const std::vector<TrayItem>& items, Point p) {
  if (tray_link_item_at(items, p) >= 0) {
    link_pressed = true;
    return {};
  }
  if (const int chip = tray_chip_item_at(items, p); chip >= 0) {
    chip_pressed = true;
    const Rect& r = items[static_cast<std::size_t>(chip)].chip_rect;
    return {Action::filter_menu, "", {r.x, r.max_y() + 4}};
  }
  pressed = tray_row_at(items, p);
  return {};
}

// A press that began on the link is settled here alone and cannot open a file. A row opens only
// when released where it was pressed, and the press is forgotten before that test, so a release
// elsewhere leaves nothing behind.
TrayListPointer::Action TrayListPointer::up(const std::vector<TrayItem>& items, Point p) {
  if (link_pressed) {
    link_pressed = false;
    if (const int i = tray_link_item_at(items, p); i >= 0)
      return {Action::open_view, items[static_cast<std::size_t>(i)].link, {}};
    return {};
  }
  const int row = tray_row_at(items, p);
  const int was = pressed;
  pressed = -1;
  if (row < 0 || row != was) return {};
  const Json& path = items[static_cast<std::size_t>(row)].path;
  if (!path.is_string()) return {};
  return {Action::open_file, path.get<std::string>(), {}};
}

}  // namespace velmar::panels
