#include "skool/menu_state.hpp"

#include "skool/connect.hpp"

namespace velmar::skool {

void SkoolMenuState::install(std::shared_ptr<CheckMenuItem> posting, std::shared_ptr<MenuItem> connect) {
  std::lock_guard guard(lock_);
  handles_ = SkoolMenuHandles{std::move(posting), std::move(connect)};
}

bool SkoolMenuState::is_enabled() const {
  std::lock_guard guard(lock_);
  return handles_ && handles_->posting && handles_->posting->checked();
}

void SkoolMenuState::apply(bool enabled) {
  std::lock_guard guard(lock_);
  if (!handles_) return;
  if (handles_->posting) {
    handles_->posting->set_enabled(true);
    handles_->posting->set_checked(enabled);
  }
  if (handles_->connect) handles_->connect->set_enabled(enabled);
}

void apply_skool_menu_state(catalogue::CommandContext& ctx, bool enabled) {
  auto menu = ctx.states().try_get<SkoolMenuState>();
  if (enabled) {
    if (menu) menu->apply(true);
    return;
  }
  auto connect = ctx.states().try_get<ConnectState>();
  bool window_was_open = false;
  {
    // Connect lock first, then the menu's: the order connect_begin takes them.
    std::unique_lock<std::mutex> guard;
    if (connect) {
      guard = std::unique_lock(connect->lock());
      connect->raise_generation();
    }
    if (menu) menu->apply(false);
    if (connect && connect->window().exists()) {
      window_was_open = true;
      connect->window().close();
    }
  }
  if (window_was_open) ctx.emit(kConnectCancelledEvent, Json(nullptr), catalogue::EventTarget::all());
}

catalogue::Answer skool_set_menu_state(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args) {
  apply_skool_menu_state(ctx, args.boolean("enabled"));
  return Json(nullptr);
}

}  // namespace velmar::skool
