#pragma once
// The controls strip's reveal and conceal, its notice line, and the page's
// element full screen. Main thread unless said otherwise.
#include <chrono>
#include <cstdint>

#include "browser/browser_host.hpp"
#include "catalogue/command_context.hpp"
#include "catalogue/handler_table.hpp"

namespace velmar::browser {

inline constexpr std::chrono::milliseconds kControlsIdleTime{2500};
inline constexpr std::chrono::milliseconds kControlsHideDelay{260};
inline constexpr std::chrono::milliseconds kFullscreenSettleDelay{300};
inline constexpr std::size_t kMaxNoticeChars = 120;

// Shows the strip, while the browser is shown, unless it is already revealed.
void reveal_controls(BrowserHost& host);
// Fades the strip out, then hides it after the hide delay unless it was
// revealed again or the browser shown or hidden meanwhile.
void conceal_controls(catalogue::CommandContext& app, BrowserHost& host);
// The end of a conceal begun at generation `g`.
void finish_conceal(BrowserHost& host, std::uint64_t g);
// Follows the page's full screen; on leaving it, places the views at the
// last bounds at once and again after the settle delay.
void watch_fullscreen(catalogue::CommandContext& app, BrowserHost& host);
void restore_after_fullscreen(BrowserHost& host);

// Time since the user last did something the strip stays up for.
class IdleClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  explicit IdleClock(time_point start) : since_(start) {}
  // Whether the strip should be concealed at `now`: activity, a hold or a
  // loading page restarts the clock; otherwise the idle time must have run.
  bool conceal_due(time_point now, bool active, bool held, bool loading);

 private:
  time_point since_;
};

void register_controls_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::browser
