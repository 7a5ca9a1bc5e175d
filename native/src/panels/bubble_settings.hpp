#pragma once
// The bubble's settings, read afresh from the panel settings on every use;
// an absent or out-of-range value reads as its default.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "panels/geometry.hpp"
#include "panels/panel_settings.hpp"

namespace velmar::panels {

inline constexpr std::array<double, 4> kBubbleSizes{40, 56, 72, 96};
inline constexpr std::array<const char*, 3> kBubbleShapes{"circle", "squircle", "rounded"};
inline constexpr std::array<const char*, 5> kBubbleCorners{"free", "top-left", "top-right", "bottom-left",
                                                           "bottom-right"};

namespace bubble_keys {
inline constexpr const char* kEnabled = "VelmarBubbleEnabled";
inline constexpr const char* kSize = "VelmarBubbleSize";
inline constexpr const char* kShape = "VelmarBubbleShape";
inline constexpr const char* kCorner = "VelmarBubbleCorner";
inline constexpr const char* kCenters = "VelmarBubbleCenters";
inline constexpr const char* kCenter = "VelmarBubbleCenter";
inline constexpr const char* kDisplays = "VelmarBubbleDisplays";
inline constexpr const char* kDragAndDrop = "VelmarBubbleDragAndDrop";
inline constexpr const char* kHideEverywhere = "VelmarBubbleHideEverywhere";
inline constexpr const char* kHideInRecordings = "VelmarBubbleHideInRecordings";
inline constexpr const char* kListOpen = "VelmarBubbleListOpen";
inline constexpr const char* kShowInbox = "VelmarBubbleShowInbox";
inline constexpr const char* kShowNext = "VelmarBubbleShowNext";
inline constexpr const char* kNextProjects = "VelmarBubbleNextProjects";
inline constexpr const char* kTrayWidth = "VelmarBubbleTrayWidth";
inline constexpr const char* kTrayHeight = "VelmarBubbleTrayHeight";
}  // namespace bubble_keys

// The margin around the drawn shape that holds its shadow, on every side.
inline constexpr double kBubbleInset = 10;

inline constexpr double kTrayDefaultWidth = 296;
inline constexpr double kTrayMinWidth = 170;
inline constexpr double kTrayMaxWidth = 600;
inline constexpr double kTrayDefaultHeight = 460;
inline constexpr double kTrayMinMaxHeight = 120;

class BubbleSettings {
 public:
  explicit BubbleSettings(PanelSettings& store) : store_(store) {}

  bool enabled() const { return flag(bubble_keys::kEnabled, true); }
  bool drag_enabled() const { return flag(bubble_keys::kDragAndDrop, true); }
  bool hide_everywhere() const { return flag(bubble_keys::kHideEverywhere, false); }
  bool hide_in_recordings() const { return flag(bubble_keys::kHideInRecordings, true); }
  bool list_open() const { return flag(bubble_keys::kListOpen, false); }
  bool show_inbox() const { return flag(bubble_keys::kShowInbox, true); }
  bool show_next() const { return flag(bubble_keys::kShowNext, true); }
  bool lists_available() const { return show_inbox() || show_next(); }
  // The lists show in the tray only while open and at least one is chosen.
  bool tray_shows_lists() const { return list_open() && lists_available(); }
  // The tray card's width (170 ... 600, else 296) and maximum height (at
  // least 120, else 460).
  double tray_width() const;
  double tray_max_height() const;
  double size() const;
  std::string shape() const;
  std::string corner() const;
  // The panel's side: the shape plus the margin on both sides.
  double side() const { return size() + 2 * kBubbleInset; }
  // The chosen display keys; none when every display is chosen.
  std::optional<std::vector<std::string>> selected_displays() const;
  // The stored centre texts of each display, and the one for any display.
  std::map<std::string, std::string> centres() const;
  std::string any_display_centre() const;

  // The change's number in the store.
  std::uint64_t set_enabled(bool on) { return store_.set(bubble_keys::kEnabled, on); }
  void set_corner(const std::string& corner) { store_.set(bubble_keys::kCorner, corner); }
  void set_centres(const std::map<std::string, std::string>& centres);
  // Opens or closes the lists; nothing while no list is chosen.
  void toggle_list();
  // Stores a dragged tray size, clamped and rounded; a value of zero or
  // less leaves that dimension as it was.
  void resize_tray(double width, double height);

  PanelSettings& store() { return store_; }

 private:
  bool flag(const char* key, bool fallback) const;
  PanelSettings& store_;
};

}  // namespace velmar::panels
