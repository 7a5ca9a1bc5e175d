#pragma once
// The two menu items of community posting: "Skool posting" (a check item)
// and "Connect Skool community...". Posting is on exactly while the check
// item carries its mark; switching it off also retires the connect attempt
// in flight and closes its window.
#include <memory>
#include <mutex>
#include <optional>

#include "catalogue/command_context.hpp"
#include "catalogue/command_args.hpp"

namespace velmar::skool {

// One item of the shell's menu. Calls are made on the main thread.
class MenuItem {
 public:
  virtual ~MenuItem() = default;
  virtual void set_enabled(bool enabled) = 0;
};

// The check item also answers its mark, from any thread and without
// waiting for the main thread (the shell keeps a copy beside the item).
class CheckMenuItem : public MenuItem {
 public:
  virtual void set_checked(bool checked) = 0;
  virtual bool checked() const = 0;
};

struct SkoolMenuHandles {
  std::shared_ptr<CheckMenuItem> posting;
  std::shared_ptr<MenuItem> connect;
};

class SkoolMenuState {
 public:
  // Replaces the handles stored before.
  void install(std::shared_ptr<CheckMenuItem> posting, std::shared_ptr<MenuItem> connect);
  // The posting item's mark; false before install.
  bool is_enabled() const;
  // Enables the posting item for good, sets its mark, and enables the
  // connect item exactly when `enabled`; nothing before install.
  void apply(bool enabled);

 private:
  mutable std::mutex lock_;
  std::optional<SkoolMenuHandles> handles_;
};

// Applies `enabled` to the items; switching off raises the connect
// generation, closes an open login window and then tells every window the
// connect was cancelled. Main thread.
void apply_skool_menu_state(catalogue::CommandContext& ctx, bool enabled);

catalogue::Answer skool_set_menu_state(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args);

}  // namespace velmar::skool
