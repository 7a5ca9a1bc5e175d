/*
 * Lays out the toolbar's row, finds the button under a point and turns a press and release into an
 * action. Buttons are identified by fixed numbers while their position comes from the row that
 * toolbar_buttons returns, so drawing and hit test must be given the same lists_available.
 * ToolbarPointer holds the only state; it returns what a click asks for and leaves carrying it out
 * to the caller.
 */
#include "panels/bubble_toolbar.hpp"

#include <algorithm>

namespace velmar::panels {

using namespace toolbar;

std::vector<int> toolbar_buttons(bool lists_available) {
  if (lists_available) return {kLists, kNewFile, kPlanner, kBrowser, kAiChat};
  return {kNewFile, kPlanner, kBrowser, kAiChat};
}

Rect toolbar_button_rect(bool lists_available, int button) {
  const auto row = toolbar_buttons(lists_available);
  const auto it = std::ranges::find(row, button);
  if (it == row.end()) return {};
  const double index = double(it - row.begin());
  // The place in the row counts, not the button's number: kBrowser sits at 17 + 28 * 3 = 101 with
  // lists and at 17 + 28 * 2 = 73 without.
  return {kFirstX + kStep * index, kButtonY, kButtonSide, kButtonSide};
}

int toolbar_button_at(bool lists_available, Point p) {
  for (int button : toolbar_buttons(lists_available)) {
    const Rect r = toolbar_button_rect(lists_available, button);
    // Widening 26 by 1 on both sides fills the step of 28, so neighbours meet without gap or
    // overlap: the first two areas span 16 to 44 and 44 to 72.
    if (contains({r.x - 1, r.y - 3, r.width + 2, r.height + 6}, p)) return button;
  }
  return kNone;
}

std::string toolbar_symbol(int button, const ToolbarState& state) {
  switch (button) {
    case kLists: return "list.bullet";
    case kNewFile: return state.confirming ? "checkmark" : "plus";
    case kPlanner: return "calendar";
    case kBrowser: return "globe";
    case kAiChat: return "sparkles";
    default: return "";
  }
}

std::string toolbar_tooltip(int button, const ToolbarState& state) {
  switch (button) {
    case kLists: return state.list_open ? "Hide Inbox and Next" : "Show Inbox and Next";
    case kNewFile: return "New File";
    case kPlanner: return "Open Planner";
    case kBrowser: return "Open Browser";
    case kAiChat: return "Open AI Chat";
    default: return "";
  }
}

bool toolbar_button_active(int button, const ToolbarState& state) {
  if (button == kLists) return state.list_open;
  if (button == kNewFile) return state.capture_open || state.confirming;
  return false;
}

double toolbar_fill_alpha(bool hovered, bool active) {
  if (active) return hovered ? 0.2 : 0.16;
  return hovered ? 0.055 : 0;
}

double toolbar_symbol_alpha(bool hovered, bool active) {
  if (active) return 1.0;
  return hovered ? 0.92 : 0.62;
}

bool ToolbarPointer::set_hovered(int button) {
  if (button == hovered_) return false;
  hovered_ = button;
  return true;
}

ToolbarClick ToolbarPointer::up(int button) {
  const int pressed = pressed_;
  // Cleared before the comparison, so a release elsewhere also ends the press.
  pressed_ = kNone;
  // Dragged off the button it started on: no click.
  if (button != pressed) return {};
  switch (button) {
    case kLists: return {ToolbarAction::toggle_list, ""};
    case kNewFile: return {ToolbarAction::toggle_capture, ""};
    case kPlanner: return {ToolbarAction::open_view, "planner"};
    case kBrowser: return {ToolbarAction::open_view, "browser"};
    case kAiChat: return {ToolbarAction::open_view, "ai"};
    // A release with nothing pressed compares kNone with kNone and ends here, as no action.
    default: return {};
  }
}

}  // namespace velmar::panels
