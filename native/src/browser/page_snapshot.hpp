#pragma once
// A still image of the page, which the interface shows in the page's place
// while it hides the page view for a moment.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "browser/browser_host.hpp"
#include "catalogue/handler_table.hpp"
#include "support/wait_clock.hpp"

namespace velmar::browser {

inline constexpr std::chrono::seconds kSnapshotWait{2};
inline constexpr const char* kSnapshotTimedOut = "Browser snapshot timed out";
inline constexpr const char* kSnapshotFailed = "Browser snapshot failed";

// The page view's visible area as JPEG bytes, waiting at most `limit` on
// `clock`; an image arriving later is dropped.
boost::asio::awaitable<Result<std::string, std::string>> snapshot(BrowserHost& host, std::shared_ptr<WaitClock> clock,
                                                                  WaitClock::duration limit);

void register_snapshot_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::browser
