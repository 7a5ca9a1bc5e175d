/*
 * Checks a chosen capture destination against the feed, names it and builds the menu for choosing
 * another. A destination's kind lies in its fields: no record is the Inbox, a filled group_id is a
 * folder, and otherwise it is a Project. destination_menu copies ids and names out of the feed
 * into each item, so an item's target can become the next choice as it stands. Nothing is kept
 * between calls.
 */
#include "panels/capture_destinations.hpp"

namespace velmar::panels {

namespace {

bool destination_same_text(const Json& value, const std::optional<std::string>& text) {
  // A missing id matches nothing, not even an entry without one.
  return text && value.is_string() && value.get<std::string>() == *text;
}

bool destination_text_field(const Json& entry, const char* key) { return entry.contains(key) && entry[key].is_string(); }

// Reads the field unchecked, so destination_text_field must have passed for the same entry and
// key.
std::string destination_text_of(const Json& entry, const char* key) { return entry[key].get<std::string>(); }

// None counts as the empty record, so the Inbox matches no choice.
bool same_destination(const std::optional<CaptureDestination>& a, const std::optional<CaptureDestination>& b) {
  // The label is compared along with the ids, so an item is checked only when all three agree.
  return a.value_or(CaptureDestination{}) == b.value_or(CaptureDestination{});
}

DestinationMenuItem destination_item(std::string title, const char* symbol, std::optional<CaptureDestination> target,
                         const std::optional<CaptureDestination>& chosen) {
  DestinationMenuItem i;
  i.title = std::move(title);
  i.symbol = symbol;
  // This comparison must stay ahead of the next line, which moves target away.
  i.checked = same_destination(target, chosen);
  i.target = std::move(target);
  return i;
}

DestinationMenuItem destination_separator() {
  DestinationMenuItem i;
  i.separator = true;
  return i;
}

}  // namespace

bool destination_exists(const BubbleFeed& feed, const CaptureDestination& target) {
  // A folder's record may carry its Project's id too. Matching on that would report a vanished
  // folder as still there, so the Project test runs only without a group.
  const bool no_group = !target.group_id || target.group_id->empty();
  for (const Json& project : feed.array("projects")) {
    if (no_group && destination_same_text(project.value("id", Json()), target.project_id)) return true;
    if (!project.contains("folders") || !project["folders"].is_array()) continue;
    for (const Json& folder : project["folders"])
      if (folder.is_object() && destination_same_text(folder.value("id", Json()), target.group_id)) return true;
  }
  for (const Json& folder : feed.array("rootFolders"))
    if (destination_same_text(folder.value("id", Json()), target.group_id)) return true;
  return false;
}

std::string destination_label(const std::optional<CaptureDestination>& target) {
  return target ? target->label : kInboxLabel;
}

std::string destination_symbol(const std::optional<CaptureDestination>& target) {
  if (!target) return "tray";
  return target->group_id && !target->group_id->empty() ? "folder" : "square.stack";
}

std::vector<DestinationMenuItem> destination_menu(const BubbleFeed& feed,
                                                  const std::optional<CaptureDestination>& chosen) {
  std::vector<DestinationMenuItem> menu{destination_item(kInboxLabel, "tray", std::nullopt, chosen)};
  const auto projects = feed.array("projects");
  if (!projects.empty()) menu.push_back(destination_separator());
  for (const Json& project : projects) {
    if (!destination_text_field(project, "id") || !destination_text_field(project, "name")) continue;
    const std::string id = destination_text_of(project, "id"), name = destination_text_of(project, "name");
    const CaptureDestination own{id, std::nullopt, name};
    // Only the type is tested: an empty array still gives a submenu.
    if (!project.contains("folders") || !project["folders"].is_array()) {
      menu.push_back(destination_item(name, "square.stack", own, chosen));
      continue;
    }
    DestinationMenuItem parent;
    parent.title = name;
    parent.symbol = "square.stack";
    // The Project's id alone decides here, so a chosen folder marks the Project around it; a
    // folder outside every Project has no project_id and marks none.
    parent.mixed = chosen && chosen->project_id == id;
    // The Project itself comes first in its submenu, since the parent item has no target to
    // choose.
    parent.submenu.push_back(destination_item(name, "square.stack", own, chosen));
    parent.submenu.push_back(destination_separator());
    for (const Json& folder : project["folders"]) {
      if (!folder.is_object() || !destination_text_field(folder, "id") || !destination_text_field(folder, "name")) continue;
      const std::string folder_name = destination_text_of(folder, "name");
      // The title is the bare folder name, but the label puts the Project's name before it,
      // because the label is also shown away from this submenu.
      parent.submenu.push_back(destination_item(folder_name, "folder",
                                    CaptureDestination{id, destination_text_of(folder, "id"),
                                                       name + kDestinationSeparator + folder_name},
                                    chosen));
    }
    menu.push_back(std::move(parent));
  }
  const auto roots = feed.array("rootFolders");
  if (!roots.empty()) menu.push_back(destination_separator());
  for (const Json& folder : roots) {
    if (!destination_text_field(folder, "id") || !destination_text_field(folder, "name")) continue;
    const std::string name = destination_text_of(folder, "name");
    menu.push_back(destination_item(name, "folder", CaptureDestination{std::nullopt, destination_text_of(folder, "id"), name}, chosen));
  }
  return menu;
}

}  // namespace velmar::panels
