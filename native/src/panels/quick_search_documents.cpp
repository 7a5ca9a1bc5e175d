#include "panels/quick_search_documents.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/json_bounded.hpp"
#include "support/utf8.hpp"

namespace velmar::panels {
namespace {

std::size_t utf16_units(const std::string& text) {
  const std::string valid = lossy_utf8(text);
  std::size_t units = 0;
  for (std::size_t i = 0; i < valid.size();) units += next_scalar(valid, i) > 0xffff ? 2 : 1;
  return units;
}

// The spaces of one line: the tab and the Unicode space separators, but no
// line end, so a colour split over lines is refused.
bool is_blank(char32_t c) {
  return c == '\t' || c == 0x20 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

std::string trim_blanks(const std::string& text) {
  const std::string valid = lossy_utf8(text);
  std::size_t begin = valid.size(), end = 0;
  for (std::size_t i = 0; i < valid.size();) {
    const std::size_t at = i;
    if (is_blank(next_scalar(valid, i))) continue;
    begin = std::min(begin, at);
    end = i;
  }
  return begin < end ? valid.substr(begin, end - begin) : std::string();
}

const std::string* text_at(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// A JSON number counts by its value, a JSON boolean as itself.
bool truthy_number(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<std::int64_t>() != 0;
  if (v.is_number_float()) return v.get<double>() != 0;
  return false;
}

}  // namespace

const QuickSearchEntry* QuickSearchList::row(std::int64_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return nullptr;
  return &entries[rows[static_cast<std::size_t>(index)]];
}

QuickSearchConfig parse_quick_search_config(const Json& config) {
  QuickSearchConfig out;
  if (auto it = config.find("accent"); it != config.end() && it->is_string()) {
    out.accent = colour_from_hex(Json(trim_blanks(it->get_ref<const std::string&>())));
  }
  if (auto it = config.find("shortcuts"); it != config.end() && it->is_array()) {
    std::vector<std::string> kept;
    for (const auto& s : *it) {
      if (kept.size() >= kQuickSearchMaxShortcuts) break;
      if (s.is_string() && utf16_units(s.get_ref<const std::string&>()) <= kQuickSearchMaxShortcutUnits)
        kept.push_back(s.get<std::string>());
    }
    out.shortcuts = std::move(kept);
  }
  return out;
}

std::optional<Json> quick_search_object(const char* text) {
  if (!text) return std::nullopt;
  Json value = parse_bounded(std::string_view(text, std::strlen(text)));
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

QuickSearchList quick_search_entries(const Json& results, const std::optional<std::string>& keep_id) {
  QuickSearchList list;
  double y = 6;
  auto sections = results.find("sections");
  if (sections != results.end() && sections->is_array()) {
    for (const auto& section : *sections) {
      if (!section.is_object()) continue;
      auto items = section.find("items");
      if (items == section.end() || !items->is_array()) continue;
      std::vector<QuickSearchEntry> rows;
      for (const auto& item : *items) {
        if (list.rows.size() + rows.size() >= kQuickSearchMaxRows) break;
        if (!item.is_object()) continue;
        const std::string* id = text_at(item, "id");
        const std::string* title = text_at(item, "title");
        if (!id || !title) continue;
        const std::string* subtitle = text_at(item, "subtitle");
        const std::string* symbol = text_at(item, "symbol");
        rows.push_back({EntryKind::row, *id, *title, subtitle ? *subtitle : "", symbol ? *symbol : "doc.text", {}});
      }
      // A section whose items were all dropped shows not even its header.
      if (rows.empty()) continue;
      if (const std::string* title = text_at(section, "title")) {
        list.entries.push_back({EntryKind::header, "", *title, "", "", {0, y, kQuickSearchWidth, kQuickSearchHeaderHeight}});
        y += kQuickSearchHeaderHeight;
      }
      for (auto& row : rows) {
        row.frame = {0, y, kQuickSearchWidth, kQuickSearchRowHeight};
        y += kQuickSearchRowHeight;
        list.rows.push_back(list.entries.size());
        list.entries.push_back(std::move(row));
      }
    }
  }
  if (list.rows.empty()) {
    if (const std::string* empty = text_at(results, "empty"); empty && !empty->empty())
      list.entries.push_back({EntryKind::message, "", *empty, "", "", {0, y, kQuickSearchWidth, kQuickSearchRowHeight}});
  }
  if (auto option = results.find("option"); option != results.end() && option->is_object()) {
    const std::string* id = text_at(*option, "id");
    const std::string* title = text_at(*option, "title");
    if (id && title) {
      auto checked = option->find("checked");
      list.option = QuickSearchOption{*id, *title, checked != option->end() && truthy_number(*checked)};
    }
  }
  list.selected = list.rows.empty() ? -1 : 0;
  if (keep_id) {
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
      if (list.entries[list.rows[i]].id == *keep_id) {
        list.selected = static_cast<std::int64_t>(i);
        break;
      }
    }
  }
  return list;
}

std::int64_t move_selection(std::int64_t selected, int step, std::size_t rows) {
  if (rows == 0) return -1;
  const auto n = static_cast<std::int64_t>(rows);
  if (selected < 0) return 0;
  return ((selected + step) % n + n) % n;
}

QuickSearchLayout quick_search_layout(const std::vector<QuickSearchEntry>& entries) {
  double bottom = 0;
  for (const auto& e : entries) bottom = std::max(bottom, e.frame.max_y());
  QuickSearchLayout out;
  if (entries.empty()) return out;
  out.list_visible = std::min(6 + bottom, kQuickSearchListMax);
  out.panel_height = kQuickSearchStrip + out.list_visible + 1;
  out.list_height = std::max(6 + bottom, out.list_visible);
  return out;
}

QuickSearchPlace quick_search_place(const Rect& monitor_frame) {
  return {monitor_frame.max_y() - round_half_away(0.22 * monitor_frame.height),
          round_half_away(monitor_frame.centre().x - kQuickSearchWidth / 2)};
}

Rect quick_search_option_frame(const QuickSearchList& list, double view_width, double label_width) {
  if (!list.option || list.option->title.empty()) return {};
  auto anchor = std::find_if(list.entries.begin(), list.entries.end(),
                             [](const QuickSearchEntry& e) { return e.kind != EntryKind::row; });
  if (anchor == list.entries.end()) return {};
  const double width = 18 + std::ceil(label_width) + 12;
  const double top = anchor->kind == EntryKind::header ? anchor->frame.y + 4 : anchor->frame.centre().y - 11;
  return {view_width - 20 - width + 6, top, width, 22};
}

}  // namespace velmar::panels
