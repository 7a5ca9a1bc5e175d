#pragma once
// The page keymap, find in page and the requests for the controls strip's
// find and address fields.
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "browser/browser_host.hpp"
#include "browser/page_find.hpp"
#include "catalogue/handler_table.hpp"
#include "support/wait_clock.hpp"

namespace velmar::browser {

inline constexpr std::chrono::seconds kFindWait{3};

void register_page_handlers(catalogue::HandlerTable& table);

// Hands the stored keymap to the page view's document, if there is one;
// the outcome is not awaited. Main thread.
void push_page_keymap(BrowserHost& host);
// Reveals the strip and asks it to focus its address field, while shown.
void focus_address(catalogue::CommandContext& app, BrowserHost& host);
// One search or step, waiting at most `limit` on `clock` for the page.
boost::asio::awaitable<Result<FindResult, std::string>> find_in_page(BrowserHost& host,
                                                                     std::shared_ptr<WaitClock> clock,
                                                                     WaitClock::duration limit, std::string query,
                                                                     std::string action);
// What the page's scripts reported, turned into the window's events.
void on_page_message(catalogue::CommandContext& app, const std::string& message);

}  // namespace velmar::browser
