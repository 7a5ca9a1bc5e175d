#pragma once
// The menu's Undo and Redo for the browser's views: an item picked in the
// menu, or a key the focused browser view left to the menu, never reached
// that view's own editing, so the view is asked to undo or redo itself.
#include <string_view>

#include "catalogue/command_context.hpp"

namespace velmar::browser {

// The script both views run: "redo" redoes, any other word undoes, and
// only in the document that has the focus.
std::string edit_history_script(std::string_view action);
// Main thread. While the browser is shown, runs the script in the page
// view, then in the controls view, in each that exists; nothing is awaited.
void edit_history(catalogue::CommandContext& app, std::string_view action);

}  // namespace velmar::browser
