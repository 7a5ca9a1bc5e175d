#include "browser/page_rules.hpp"

#include "browser/web_address.hpp"

namespace velmar::browser {

namespace {
constexpr std::string_view kEscapeScheme = "velmar-escape";

bool empty_document_scheme(std::string_view scheme) { return scheme == "about" || scheme == "blob" || scheme == "data"; }
}  // namespace

std::string url_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '-' || c == '.';
    if (!ok) return {};
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return scheme;
}

NavigationDecision page_navigation_rule(const NavigationRequest& request, const PageRuleSeams& seams) {
  const std::string scheme = url_scheme(request.url);
  if (scheme == kEscapeScheme) return NavigationDecision::EscapeSignal;
  if (seams.is_app_link && seams.is_app_link(request.url)) return NavigationDecision::OfferAppLink;
  if (scheme == "http" || scheme == "https" || scheme == "about" || scheme == "blob") return NavigationDecision::Allow;
  return NavigationDecision::Refuse;
}

NewWindowDecision new_window_rule(const NewWindowRequest& request) {
  const bool approved = approved_browser_url(request.url).ok();
  if (approved && request.has_size) return NewWindowDecision::Popup;
  if (approved) return NewWindowDecision::LoadInPage;
  if (empty_document_scheme(url_scheme(request.url))) return NewWindowDecision::CaptureWindow;
  return NewWindowDecision::Refuse;
}

bool new_window_possible(std::string_view url) {
  return new_window_rule({std::string(url), true}) != NewWindowDecision::Refuse;
}

NavigationDecision popup_navigation_rule(const NavigationRequest& request, const PageRuleSeams& seams) {
  if (seams.is_app_link && seams.is_app_link(request.url)) return NavigationDecision::OfferAppLink;
  const std::string scheme = url_scheme(request.url);
  // As in the page view, a data: document is refused: it has no origin of
  // its own, so a sign-in window sent to one could show any form.
  if (scheme == "http" || scheme == "https" || scheme == "about" || scheme == "blob") return NavigationDecision::Allow;
  return NavigationDecision::Refuse;
}

CaptureDecision capture_navigation_rule(const NavigationRequest& request, const PageRuleSeams& seams,
                                        std::atomic<bool>& handled) {
  if (empty_document_scheme(url_scheme(request.url))) return CaptureDecision::Allow;
  if (approved_browser_url(request.url).ok() && !handled.exchange(true)) return CaptureDecision::LoadInPage;
  if (seams.is_app_link && seams.is_app_link(request.url)) return CaptureDecision::OfferAppLink;
  return CaptureDecision::Close;
}

bool controls_navigation_allowed(std::string_view url, std::string_view app_origin) {
  // A frame of an app page showing markup that page supplied itself (an
  // isolated Canvas preview); it loads nothing from anywhere.
  if (url == "about:srcdoc") return true;
  // The origin and then the path: "velmar://localhost.evil/" is no app page.
  return url.size() > app_origin.size() && url.substr(0, app_origin.size()) == app_origin &&
         url[app_origin.size()] == '/';
}

}  // namespace velmar::browser
