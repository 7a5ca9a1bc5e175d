#pragma once
// Where a quick capture creates its file: the Inbox (no record), a
// Project, a folder inside a Project or a folder outside every Project,
// as the last feed offers them; the label and symbol the capture shows,
// and the "Create In" menu as data.
#include <optional>
#include <string>
#include <vector>

#include "panels/bubble_feed.hpp"

namespace velmar::panels {

struct CaptureDestination {
  std::optional<std::string> project_id;
  std::optional<std::string> group_id;
  std::string label;
  bool operator==(const CaptureDestination&) const = default;
};

inline constexpr const char* kInboxLabel = "Inbox";
inline constexpr const char* kDestinationsTitle = "Create In";
// Between a Project's name and its folder's.
inline constexpr const char* kDestinationSeparator = " \u203a ";

// Whether the feed still offers the destination: a Project by its id, a
// folder by its id anywhere (under any Project or outside them all).
bool destination_exists(const BubbleFeed& feed, const CaptureDestination& target);
std::string destination_label(const std::optional<CaptureDestination>& target);
// "tray", "folder" or "square.stack".
std::string destination_symbol(const std::optional<CaptureDestination>& target);

struct DestinationMenuItem {
  bool separator = false;
  std::string title;
  std::string symbol;
  // The record chosen by this item; none for the Inbox. A Project holding
  // folders opens its submenu and chooses nothing itself.
  std::optional<CaptureDestination> target;
  bool checked = false;
  // The chosen destination is this Project or one of its folders.
  bool mixed = false;
  std::vector<DestinationMenuItem> submenu;
};

std::vector<DestinationMenuItem> destination_menu(const BubbleFeed& feed,
                                                  const std::optional<CaptureDestination>& chosen);

}  // namespace velmar::panels
