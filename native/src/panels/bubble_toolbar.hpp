#pragma once
// The toolbar beside a bubble: its row of symbol buttons, where each sits,
// what a point hits, what each shows and says, and what a press released
// on the same button asks for. Coordinates are the toolbar view's own,
// y-up, the view filling the toolbar panel (the card plus its 14-point
// margin on every side).
#include <optional>
#include <string>
#include <vector>

#include "panels/geometry.hpp"

namespace velmar::panels {

namespace toolbar {
inline constexpr int kNone = -1;
inline constexpr int kLists = 0;
inline constexpr int kNewFile = 1;
inline constexpr int kPlanner = 2;
inline constexpr int kBrowser = 3;
inline constexpr int kAiChat = 4;
inline constexpr double kFirstX = 17;
inline constexpr double kStep = 28;
inline constexpr double kButtonY = 17;
inline constexpr double kButtonSide = 26;
}  // namespace toolbar

// What the toolbar shows is read from the bubble each time it draws.
struct ToolbarState {
  bool lists_available = true;
  bool list_open = false;
  bool capture_open = false;  // on this toolbar's display
  bool confirming = false;    // this display shows a capture confirmation
};

// The buttons' numbers in row order: 0-4, or 1-4 without lists.
std::vector<int> toolbar_buttons(bool lists_available);
// The button's rectangle by its place in the row; zero when not in it.
Rect toolbar_button_rect(bool lists_available, int button);
// The first button whose hit area (1 point wider on each side, 3 taller
// above and below) holds the point; -1 for none.
int toolbar_button_at(bool lists_available, Point p);

std::string toolbar_symbol(int button, const ToolbarState& state);
// Empty for no tool tip.
std::string toolbar_tooltip(int button, const ToolbarState& state);
bool toolbar_button_active(int button, const ToolbarState& state);

// The button fill's alpha (0 for none) and its symbol's.
double toolbar_fill_alpha(bool hovered, bool active);
double toolbar_symbol_alpha(bool hovered, bool active);

// What a click asks of the bubble.
enum class ToolbarAction { none, toggle_list, toggle_capture, open_view };
struct ToolbarClick {
  ToolbarAction action = ToolbarAction::none;
  std::string view;  // "planner", "browser" or "ai"
};

// The pointer over the toolbar: hover and the press held until release.
class ToolbarPointer {
 public:
  int hovered() const { return hovered_; }
  int pressed() const { return pressed_; }
  // True when the hovered button changed (the tool tip and drawing follow).
  bool set_hovered(int button);
  void down(int button) { pressed_ = button; }
  // A press released on the button it started on clicks it.
  ToolbarClick up(int button);

 private:
  int hovered_ = toolbar::kNone;
  int pressed_ = toolbar::kNone;
};

}  // namespace velmar::panels
