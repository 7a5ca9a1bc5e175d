/*
 * Builds the context menu from the settings and monitors, and carries out a chosen item by writing
 * the store and telling the window layer what follows. The two halves meet in MenuItem: building
 * puts an action and a value on an item, and `choose` switches on the action and reads the value
 * back, so both must agree on the value's type, such as a number for a size or text for a display
 * key. The switches read the setting again when chosen, so they flip what is stored then, not what
 * the check mark showed.
 */
#include "panels/bubble_menu.hpp"

#include <algorithm>
#include <array>

#include "panels/bubble_placement.hpp"

namespace velmar::panels {
namespace {

// These labels are paired by index with kBubbleSizes, kBubbleShapes and kBubbleCorners. A value
// added or moved there needs the same change here, because `submenu` loops over the values and
// would read past a shorter label table.
constexpr std::array<const char*, 4> kSizeNames{"Small", "Medium", "Large", "Extra Large"};
constexpr std::array<const char*, 3> kShapeNames{"Circle", "Squircle", "Rounded Square"};
constexpr std::array<const char*, 5> kCornerNames{"Anywhere", "Top Left", "Top Right", "Bottom Left", "Bottom Right"};

// The empty title is what makes an item a separator, so a real item must have a title.
MenuItem separator() { return MenuItem{}; }

MenuItem item(std::string title, MenuAction action, bool checked = false) {
  MenuItem it;
  it.title = std::move(title);
  it.action = action;
  it.checked = checked;
  return it;
}

// One radio item per value, in table order, the selected value marked.
template <typename Values, typename Names, typename Selected>
MenuItem submenu(const char* title, const Values& values, const Names& names, const Selected& selected,
                 MenuAction action) {
  MenuItem parent = item(title, MenuAction::None);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The table value is converted to the setting's own type before the comparison. If no value
    // equals the stored one, no item is marked.
    MenuItem it = item(names[i], action, Selected(values[i]) == selected);
    it.value = values[i];
    it.radio = true;
    parent.submenu.push_back(std::move(it));
  }
  return parent;
}

// Both the check marks and the display toggle in `choose` work from this set, so a click changes
// the same choice that the menu presents.
std::vector<std::string> target_keys(const BubbleSettings& settings, const std::vector<Monitor>& monitors) {
  std::vector<std::string> keys;
  for (const auto& m : target_monitors(monitors, settings.selected_displays())) keys.push_back(m.key);
  return keys;
}

MenuItem displays_item(const BubbleSettings& settings, const std::vector<Monitor>& monitors) {
  MenuItem parent = item("Displays", MenuAction::None);
  // Marked when no display choice is stored, not by counting the targets.
  parent.submenu.push_back(item("All Displays", MenuAction::ChooseAllDisplays, !settings.selected_displays()));
  parent.submenu.push_back(separator());
  const auto targets = target_keys(settings, monitors);
  for (const auto& m : monitors) {
    MenuItem it = item(m.name.empty() ? kUnnamedDisplay : m.name, MenuAction::ToggleDisplay,
                       std::ranges::find(targets, m.key) != targets.end());
    it.value = m.key;
    parent.submenu.push_back(std::move(it));
  }
  parent.submenu.push_back(separator());
  parent.submenu.push_back(
      item("Hide on All Displays While Velmar Is Visible", MenuAction::ToggleHideEverywhere, settings.hide_everywhere()));
  return parent;
}

MenuItem lists_item(const BubbleSettings& settings) {
  MenuItem parent = item("Lists", MenuAction::None);
  MenuItem inbox = item("Inbox", MenuAction::ToggleListKind, settings.show_inbox());
  // The value is the store key itself, which `choose` writes to directly.
  inbox.value = bubble_keys::kShowInbox;
  MenuItem next = item("Next", MenuAction::ToggleListKind, settings.show_next());
  next.value = bubble_keys::kShowNext;
  parent.submenu.push_back(std::move(inbox));
  parent.submenu.push_back(std::move(next));
  parent.submenu.push_back(separator());
  MenuItem toggle = item(settings.list_open() ? "Hide Lists" : "Show Lists", MenuAction::ToggleList);
  toggle.enabled = settings.lists_available();
  parent.submenu.push_back(std::move(toggle));
  return parent;
}

}  // namespace

BubbleMenu build_bubble_menu(const BubbleSettings& settings, const std::vector<Monitor>& monitors,
                             const MenuPlatform& platform) {
  BubbleMenu menu{kBubbleMenuTitle, {}};
  auto& items = menu.items;
  items.push_back(submenu("Size", kBubbleSizes, kSizeNames, settings.size(), MenuAction::ChooseSize));
  items.push_back(submenu("Shape", kBubbleShapes, kShapeNames, settings.shape(), MenuAction::ChooseShape));
  // Dragging is appended after the corners as a separate switch with its own key, so it can be on
  // whichever corner is selected.
  MenuItem position = submenu("Position", kBubbleCorners, kCornerNames, settings.corner(), MenuAction::ChooseCorner);
  position.submenu.push_back(separator());
  position.submenu.push_back(item("Drag and Drop", MenuAction::ToggleDrag, settings.drag_enabled()));
  items.push_back(std::move(position));
  items.push_back(displays_item(settings, monitors));
  items.push_back(lists_item(settings));
  // The mark needs platform support as well as the setting, so a stored "on" is not shown as in
  // effect where windows cannot be hidden.
  MenuItem recordings = item("Hide in Screen Recordings", MenuAction::ToggleHideInRecordings,
                             platform.hides_from_recordings && settings.hide_in_recordings());
  if (!platform.hides_from_recordings) {
    recordings.enabled = false;
    recordings.tooltip = platform.cannot_hide_reason;
  }
  items.push_back(std::move(recordings));
  items.push_back(separator());
  MenuItem off = item("Turn Off Bubble", MenuAction::TurnOff);
  off.tooltip = kTurnOffTooltip;
  items.push_back(std::move(off));
  items.push_back(item("Show Velmar", MenuAction::Show));
  return menu;
}

void choose(const MenuItem& item, BubbleSettings& settings, const std::vector<Monitor>& monitors,
            MenuEffects& effects) {
  auto& store = settings.store();
  switch (item.action) {
    case MenuAction::None:
      return;
    case MenuAction::ChooseSize:
      // In free placement every bubble grows or shrinks around its centre.
      if (settings.corner() == "free") effects.remember_free_centres();
      // The centres are remembered before this write and before apply_settings places the bubbles
      // again; afterwards the old positions could already be lost.
      store.set(bubble_keys::kSize, item.value.get<double>());
      effects.apply_settings();
      return;
    case MenuAction::ChooseShape:
      store.set(bubble_keys::kShape, item.value);
      effects.redraw_all();
      return;
    case MenuAction::ChooseCorner:
      // Leaving a corner for free placement keeps the bubbles where they sit.
      if (item.value == "free" && settings.corner() != "free") effects.remember_free_centres();
      store.set(bubble_keys::kCorner, item.value);
      effects.apply_settings();
      return;
    case MenuAction::ToggleDrag:
      store.set(bubble_keys::kDragAndDrop, !settings.drag_enabled());
      return;
    case MenuAction::ChooseAllDisplays:
      // Null clears the stored choice; the display toggle writes the same value once its set
      // covers every monitor.
      store.set(bubble_keys::kDisplays, nullptr);
      effects.apply_settings();
      return;
    case MenuAction::ToggleDisplay: {
      // Starts from the displays targeted now, not from the stored list, which may be absent.
      auto keys = target_keys(settings, monitors);
      const std::string key = item.value.get<std::string>();
      if (auto it = std::ranges::find(keys, key); it != keys.end()) {
        // The last display keeps its bubble.
        if (keys.size() == 1) return;
        keys.erase(it);
      } else {
        keys.push_back(key);
      }
      // With monitors A, B and C and all three targeted, toggling B stores ["A","C"]; toggling B
      // again brings the count back to three and stores null instead of the three keys.
      store.set(bubble_keys::kDisplays, keys.size() == monitors.size() ? Json(nullptr) : Json(keys));
      effects.apply_settings();
      return;
    }
    case MenuAction::ToggleHideEverywhere:
      store.set(bubble_keys::kHideEverywhere, !settings.hide_everywhere());
      effects.refresh();
      return;
    case MenuAction::ToggleListKind: {
      const std::string key = item.value.get<std::string>();
      // `now` is the state after the toggle. Any key other than kShowInbox is read as the Next
      // list, so another list kind would need its own case here.
      const bool now = !(key == bubble_keys::kShowInbox ? settings.show_inbox() : settings.show_next());
      store.set(key, now);
      // Switching a list on also opens the lists, so the choice is visible at once; switching one
      // off leaves the open state as stored.
      if (now) store.set(bubble_keys::kListOpen, true);
      effects.reload_trays();
      return;
    }
    case MenuAction::ToggleList:
      // Tested again although the menu greys the item, because the settings may have changed since
      // it was built.
      if (!settings.lists_available()) return;
      store.set(bubble_keys::kListOpen, !settings.list_open());
      effects.reload_trays();
      return;
    case MenuAction::ToggleHideInRecordings:
      store.set(bubble_keys::kHideInRecordings, !settings.hide_in_recordings());
      return;
    case MenuAction::TurnOff:
      // No setting is written here; switching off is left entirely to the window layer.
      effects.turn_off();
      return;
    case MenuAction::Show:
      effects.restore_app();
      return;
  }
}

}  // namespace velmar::panels
