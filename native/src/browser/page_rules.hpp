#pragma once
// What the views' hooks decide, in their fixed order, as plain functions of
// the request. The escape channel, app links and opening outside plug in
// through `PageRuleSeams`; without them nothing is one.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace velmar::browser {

enum class PageLoad { Started, Finished };

struct NavigationRequest {
  std::string url;
};
enum class NavigationDecision { Allow, Refuse, EscapeSignal, OfferAppLink };

struct NewWindowRequest {
  std::string url;
  bool has_size = false;
};
enum class NewWindowDecision { Popup, LoadInPage, CaptureWindow, Refuse };

// What a hidden capture window does with a navigation it catches: its own
// empty documents stay in it; anything else is refused, and the window
// closes after the page view has the address or the app link was offered.
enum class CaptureDecision { Allow, LoadInPage, OfferAppLink, Close };

struct PageRuleSeams {
  std::function<bool(std::string_view url)> is_app_link;
  std::function<bool(std::string_view url)> opens_outside;
};

// The scheme of a URL, lower-case; empty when it has none.
std::string url_scheme(std::string_view url);

// The page view's rule: the escape scheme, then app links, then the
// schemes a page may show. A page never navigates to a data: document of
// its own making: such documents have no real origin and are a known way
// to fake a site's sign-in page. The engine's hook does not say whether a
// navigation is the top level's or a frame's, so frames are refused too.
NavigationDecision page_navigation_rule(const NavigationRequest& request, const PageRuleSeams& seams);
NewWindowDecision new_window_rule(const NewWindowRequest& request);
// Whether a request may get a window of its own once its size is known.
bool new_window_possible(std::string_view url);
// A popup follows web pages and its own empty documents (about:, blob:);
// app links are offered, never followed.
NavigationDecision popup_navigation_rule(const NavigationRequest& request, const PageRuleSeams& seams);
// `handled` is the capture window's own flag: only the first approved
// address it catches goes to the page view.
CaptureDecision capture_navigation_rule(const NavigationRequest& request, const PageRuleSeams& seams,
                                        std::atomic<bool>& handled);
// App views stay on the app's own pages (exactly `app_origin`), or show
// markup of their own in a frame.
bool controls_navigation_allowed(std::string_view url, std::string_view app_origin);

}  // namespace velmar::browser
