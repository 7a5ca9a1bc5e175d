/*
 * Keeps the last accepted JSON document and derives from it the Project filter, the Next list, the
 * filter's label and its menu. The stored filter first passes through next_project_filter, and the
 * resulting id list is what the other functions take; an empty list means no filter in all of
 * them. The functions outside the class read the feed through array(), which copies the elements,
 * so they never change it. toggled_filter closes the loop by turning an id list back into a value
 * to store.
 */
#include "panels/bubble_feed.hpp"

#include <algorithm>

#include "support/json_bounded.hpp"
#include "support/utf8.hpp"

namespace velmar::panels {

bool BubbleFeed::accept(const std::string& text) {
  if (!is_valid_utf8(text)) return false;
  Json doc = parse_bounded(text);
  if (!doc.is_object()) return false;
  feed_ = std::move(doc);
  return true;
}

// Only a JSON true counts: a 1 or the text "true" leaves the feed not ready.
bool BubbleFeed::ready() const {
  if (!has_feed()) return false;
  auto it = feed_.find("ready");
  return it != feed_.end() && it->is_boolean() && it->get<bool>();
}

std::vector<Json> BubbleFeed::array(const char* key) const {
  std::vector<Json> out;
  if (!has_feed()) return out;
  auto it = feed_.find(key);
  if (it == feed_.end() || !it->is_array()) return out;
  for (const auto& element : *it)
    if (element.is_object()) out.push_back(element);
  return out;
}

Colour BubbleFeed::accent() const {
  if (has_feed())
    if (auto it = feed_.find("accent"); it != feed_.end())
      if (auto c = colour_from_hex(*it)) return *c;
  return kDefaultAccent;
}

namespace {

// The pointer leads into `entry`, so it is valid only while that object lives unchanged.
const Json* text_field(const Json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? &*it : nullptr;
}

bool holds(const std::vector<std::string>& ids, const std::string& id) {
  return std::ranges::find(ids, id) != ids.end();
}

}  // namespace

std::vector<std::string> next_project_filter(const BubbleFeed& feed, const Json& stored) {
  std::vector<std::string> out;
  if (!stored.is_array()) return out;
  // Walking the feed instead of the stored array gives the feed's order and drops vanished
  // Projects: stored ["c","x","a"] against Projects a, b, c yields a, c.
  for (const auto& project : feed.array("projects")) {
    auto it = project.find("id");
    if (it == project.end()) continue;
    // Compared by value, as the stored array holds them.
    if (std::ranges::find(stored, *it) == stored.end() || !it->is_string()) continue;
    out.push_back(it->get<std::string>());
  }
  // When none of the stored Projects remains, the result is empty and the Next list shows
  // everything again.
  return out;
}

std::vector<Json> filtered_next_files(const BubbleFeed& feed, const std::vector<std::string>& filter) {
  std::vector<Json> next = feed.array("next");
  if (filter.empty()) return next;
  std::erase_if(next, [&](const Json& entry) {
    auto it = entry.find("projectIds");
    // An entry without a projectIds array belongs to no Project, so it goes as soon as a filter is
    // set. An empty array ends the same way, since none_of is true for it.
    if (it == entry.end() || !it->is_array()) return true;
    return std::ranges::none_of(*it, [&](const Json& id) { return id.is_string() && holds(filter, id.get<std::string>()); });
  });
  return next;
}

std::string filter_label(const BubbleFeed& feed, const std::vector<std::string>& filter) {
  if (filter.empty()) return "All Projects";
  if (filter.size() == 1)
    for (const auto& project : feed.array("projects")) {
      const Json* id = text_field(project, "id");
      const Json* name = text_field(project, "name");
      if (id && name && id->get_ref<const std::string&>() == filter.front()) return name->get<std::string>();
    }
  return std::to_string(filter.size()) + " Projects";
}

std::vector<FilterMenuItem> filter_menu(const BubbleFeed& feed, const std::vector<std::string>& filter) {
  std::vector<FilterMenuItem> items{{"All Projects", std::nullopt, filter.empty()}};
  const auto projects = feed.array("projects");
  if (!projects.empty()) items.push_back({"", std::nullopt, false, true, false});
  for (const auto& project : projects) {
    const Json* name = text_field(project, "name");
    if (!name) continue;
    const Json* id = text_field(project, "id");
    FilterMenuItem item{name->get<std::string>(), id ? std::optional(id->get<std::string>()) : std::nullopt};
    item.checked = item.id && holds(filter, *item.id);
    // A Project without a text id is still listed by name, but greyed and unmarked.
    item.enabled = item.id.has_value();
    items.push_back(std::move(item));
  }
  return items;
}

Json toggled_filter(std::vector<std::string> filter, const std::string& id) {
  if (auto it = std::ranges::find(filter, id); it != filter.end())
    filter.erase(it);
  else
    filter.push_back(id);
  // Toggling "a" in {"a"} gives null, while toggling "b" gives ["a","b"].
  if (filter.empty()) return nullptr;
  return Json(filter);
}

}  // namespace velmar::panels
