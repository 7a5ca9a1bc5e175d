// Menu accelerator texts, as the menu table and the page's shortcut settings
// write them, become the GTK accelerators that answer the same keys the
// page shows: "Cmd" (and "CmdOrCtrl") is the Control key, and the page's
// "Ctrl" is the Super key.
#include "platform/accelerator.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmar {
namespace {

TEST(Accelerator, MapsTheMenuNotationOntoTheKeysThePageShows) {
  struct Case {
    const char* text;
    std::optional<std::string> gtk;
  } cases[] = {
      {"CmdOrCtrl+Q", "<Primary>q"},
      {"CmdOrCtrl+,", "<Primary>comma"},
      {"CmdOrCtrl+/", "<Primary>slash"},
      {"CmdOrCtrl+Shift+Z", "<Primary><Shift>z"},
      {"Shift+CmdOrCtrl+Z", "<Shift><Primary>z"},
      {"Alt+CmdOrCtrl+B", "<Alt><Primary>b"},
      {"Cmd+K", "<Primary>k"},
      // Shown by the page as Ctrl+Super+Esc and Super+Shift+K.
      {"Ctrl+CmdOrCtrl+Escape", "<Super><Primary>Escape"},
      {"Ctrl+Shift+K", "<Super><Shift>k"},
      {"Alt+Left", "<Alt>Left"},
      {"CmdOrCtrl+F12", "<Primary>F12"},
      {"CmdOrCtrl+Enter", "<Primary>Return"},
      {"CmdOrCtrl+Backspace", "<Primary>BackSpace"},
      {"CmdOrCtrl+PageDown", "<Primary>Page_Down"},
      {"", std::nullopt},
      {"CmdOrCtrl+", std::nullopt},
      {"Hyper+K", std::nullopt},
      {"RightCmd+Space", std::nullopt},
      {"CmdOrCtrl+NoSuchKey", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(gtk_accelerator(c.text), c.gtk) << '"' << c.text << '"';
}

// Every key the page's shortcut settings can name makes an accelerator.
TEST(Accelerator, TakesEveryKeyThePageCanName) {
  std::vector<std::string> keys = {"Left", "Right", "Up", "Down", "[", "]", ",", ".", "/", ";", "'", "`", "-",
                                   "=", "\\", "Enter", "Tab", "Space", "Backspace", "Delete", "Escape", "Home",
                                   "End", "PageUp", "PageDown"};
  for (char c = 'A'; c <= 'Z'; ++c) keys.emplace_back(1, c);
  for (char c = '0'; c <= '9'; ++c) keys.emplace_back(1, c);
  for (int f = 1; f <= 20; ++f) keys.push_back("F" + std::to_string(f));
  for (const auto& key : keys) EXPECT_TRUE(gtk_accelerator("Alt+Shift+Cmd+" + key).has_value()) << key;
}

}  // namespace
}  // namespace velmar
