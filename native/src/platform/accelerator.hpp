#pragma once
// Accelerator texts as the page and the menu table write them
// ("CmdOrCtrl+Shift+Z") turned into GTK accelerator strings ("<Primary><Shift>z").
#include <optional>
#include <string>
#include <string_view>

namespace velmar {

// nullopt when the text names no valid key combination.
std::optional<std::string> gtk_accelerator(std::string_view text);

}  // namespace velmar
