#pragma once
// The bubble's context menu as data: every item, its check mark from the
// current settings, and what choosing it does. It is built afresh each time
// the menu opens, so the marks always show the stored values; the window
// layer only draws it and hands the chosen item back to `choose`.
#include <optional>
#include <string>
#include <vector>

#include "panels/bubble_settings.hpp"
#include "panels/monitor_source.hpp"
#include "support/json.hpp"

namespace velmar::panels {

enum class MenuAction {
  None,
  ChooseSize,
  ChooseShape,
  ChooseCorner,
  ToggleDrag,
  ChooseAllDisplays,
  ToggleDisplay,
  ToggleHideEverywhere,
  ToggleListKind,
  ToggleList,
  ToggleHideInRecordings,
  TurnOff,
  Show,
};

struct MenuItem {
  std::string title;  // empty for a separator
  MenuAction action = MenuAction::None;
  Json value;  // the size, shape, corner, display key or list key chosen
  bool checked = false;
  bool enabled = true;
  // A choice among values (drawn as a radio item) rather than a switch.
  bool radio = false;
  std::string tooltip;
  std::vector<MenuItem> submenu;

  bool separator() const { return title.empty(); }
};

struct BubbleMenu {
  std::string title;
  std::vector<MenuItem> items;
};

// What the window layer does after a choice wrote its setting.
class MenuEffects {
 public:
  virtual ~MenuEffects() = default;
  // Stores every bubble's current centre, so a change keeps them in place.
  virtual void remember_free_centres() = 0;
  // The bubbles are placed again (after size, position or displays).
  virtual void apply_settings() = 0;
  virtual void redraw_all() = 0;
  // The bubbles are shown or hidden again.
  virtual void refresh() = 0;
  virtual void reload_trays() = 0;
  virtual void turn_off() = 0;
  virtual void restore_app() = 0;
};

// Whether this desktop can keep windows out of screen recordings; where it
// cannot, the item stays visible but greyed, saying why.
struct MenuPlatform {
  bool hides_from_recordings = false;
  std::string cannot_hide_reason;
};

inline constexpr const char* kBubbleMenuTitle = "Velmar Bubble";
inline constexpr const char* kUnnamedDisplay = "Display";
inline constexpr const char* kTurnOffTooltip = "Turn it back on in Velmar \u25B8 Settings \u25B8 General.";

// `monitors` are the connected displays in the window system's order.
BubbleMenu build_bubble_menu(const BubbleSettings& settings, const std::vector<Monitor>& monitors,
                             const MenuPlatform& platform);

// Writes the setting the item stands for and tells `effects` what follows.
void choose(const MenuItem& item, BubbleSettings& settings, const std::vector<Monitor>& monitors,
            MenuEffects& effects);

}  // namespace velmar::panels
