/*
 * Decides what becomes of a window a page asks for and supplies the hooks it then runs with. The
 * new-window rule picks the kind; popup hooks filter navigation and pass downloads on, while
 * capture hooks turn a caught address into a page load or an app-link offer and then close the
 * window. Closing goes through one delayed task that ends with a call posted to the host.
 */
#include "browser/page_windows.hpp"

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>

#include "browser/app_links.hpp"
#include "browser/browser_views.hpp"
#include "browser/downloads.hpp"
#include "browser/web_address.hpp"

namespace velmar::browser {

namespace {

// fetch_add returns the value before the increment, so the first label ends in 1.
std::atomic<std::uint64_t> NEXT_POPUP{1};
std::atomic<std::uint64_t> NEXT_CAPTURE{1};

const PageRuleSeams kSeams{[](std::string_view url) { return is_app_link(url); },
                           [](std::string_view url) { return opens_outside(url); }};

}  // namespace

std::string next_popup_label() { return std::string(kPopupLabelPrefix) + std::to_string(NEXT_POPUP.fetch_add(1)); }

std::string next_capture_label() {
  return std::string(kCaptureLabelPrefix) + std::to_string(NEXT_CAPTURE.fetch_add(1));
}

std::string popup_title(const std::string& url) {
  auto address = parse_web_address(url);
  if (!address || address->host.empty()) return std::string(kUntitledPopup);
  return address->host;
}

PageHooks popup_hooks(catalogue::CommandContext& app, BrowserHost& host) {
  PageHooks hooks;
  // The hooks hold `app` and `host` by reference, so both must outlive the hooks. An offered app
  // link still returns false, so the popup itself does not follow it.
  hooks.navigation = [&app](const NavigationRequest& request) {
    const NavigationDecision decision = popup_navigation_rule(request, kSeams);
    if (decision == NavigationDecision::OfferAppLink) offer_app_link(app, request.url);
    return decision == NavigationDecision::Allow;
  };
  // No new-window hooks: a popup opens no windows of its own.
  hooks.download_requested = [&app, &host](DownloadRequest request, DownloadDecision decide) {
    request_download(app, host, std::move(request), std::move(decide));
  };
  hooks.download_finished = [&app, &host](bool success, std::optional<std::filesystem::path> final_path) {
    download_finished(app, host, success, final_path);
  };
  return hooks;
}

PageHooks capture_hooks(catalogue::CommandContext& app, BrowserHost& host, const std::string& label) {
  PageHooks hooks;
  // Shared by every copy of the hook, so an address caught through one copy counts for all of
  // them.
  auto handled = std::make_shared<std::atomic<bool>>(false);
  hooks.navigation = [&app, &host, label, handled](const NavigationRequest& request) {
    const CaptureDecision decision = capture_navigation_rule(request, kSeams, *handled);
    if (decision == CaptureDecision::Allow) return true;
    if (decision == CaptureDecision::LoadInPage) load_in_page(app, host, request.url);
    if (decision == CaptureDecision::OfferAppLink) offer_app_link(app, request.url);
    // Even with no delay the close is a separate task, so the hook does not close its window from
    // inside its own call.
    close_window_later(app, host, label, std::chrono::seconds(0));
    return false;
  };
  // No download hooks: a download the hidden window starts is refused.
  return hooks;
}

std::optional<OpenedWindow> window_opened(catalogue::CommandContext& app, BrowserHost& host,
                                          const NewWindowRequest& request) {
  switch (new_window_rule(request)) {
    case NewWindowDecision::Popup:
      return OpenedWindow{next_popup_label(), popup_title(request.url), true,
                          std::make_shared<PageHooks>(popup_hooks(app, host))};
    case NewWindowDecision::CaptureWindow: {
      // The label is made first because the hooks need it to close their own window.
      OpenedWindow window{next_capture_label(), "", false, nullptr};
      window.hooks = std::make_shared<PageHooks>(capture_hooks(app, host, window.label));
      // Closing a window that was never made does nothing.
      close_window_later(app, host, window.label, kCaptureLifetime);
      return window;
    }
    case NewWindowDecision::LoadInPage:
      load_in_page(app, host, request.url);
      return std::nullopt;
    case NewWindowDecision::Refuse:
      return std::nullopt;
  }
  return std::nullopt;
}

// The label is copied into the task, since the caller's string may be gone when the timer fires.
// `host` is held by reference and must still exist then.
void close_window_later(catalogue::CommandContext& app, BrowserHost& host, const std::string& label,
                        std::chrono::seconds delay) {
  auto later = [&host, label, delay]() -> boost::asio::awaitable<void> {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    timer.expires_after(delay);
    auto waited = timer.async_wait(boost::asio::use_awaitable);
    co_await std::move(waited);
    // The wait ends on the runtime, so the close is posted to the host instead of being called
    // here.
    host.post([&host, label] { host.close_window(label); });
  };
  app.runtime().spawn(later);
}

}  // namespace velmar::browser
