// What the views' hooks let a page do, in the rules' order.
#include <gtest/gtest.h>

#include "browser/page_rules.hpp"

namespace velmar::browser {
namespace {

TEST(PageNavigationRule, DecidesInItsOrder) {
  PageRuleSeams seams;
  seams.is_app_link = [](std::string_view url) {
    return url.substr(0, 20) == "https://app.example/" || url.substr(0, 8) == "zoomus:/";
  };
  using D = NavigationDecision;
  struct Case {
    std::string url;
    D decision;
  };
  const Case cases[] = {
      {"velmar-escape://token", D::EscapeSignal},
      {"VELMAR-ESCAPE://token/key/find.open", D::EscapeSignal},
      {"https://app.example/join", D::OfferAppLink},  // an app link before the http rule
      {"zoomus://meet", D::OfferAppLink},
      {"https://example.com/", D::Allow},
      {"HTTP://example.com/", D::Allow},
      {"about:blank", D::Allow},
      {"blob:https://example.com/1234", D::Allow},
      {"data:text/html,<h1>Sign in</h1>", D::Refuse},  // a page's own data: document
      {"file:///etc/passwd", D::Refuse},
      {"javascript:alert(1)", D::Refuse},
      {"velmar://localhost/index.html", D::Refuse},
      {"velmar-ipc://localhost/x", D::Refuse},
      {"custom:thing", D::Refuse},
      {"", D::Refuse},
  };
  for (const auto& c : cases)
    EXPECT_EQ(page_navigation_rule({c.url}, seams), c.decision) << c.url;
  // Without the seams nothing is an app link.
  EXPECT_EQ(page_navigation_rule({"zoomus://meet"}, {}), D::Refuse);
}

TEST(NewWindowRule, DecidesInItsOrder) {
  using D = NewWindowDecision;
  struct Case {
    std::string url;
    bool sized;
    D decision;
  };
  const Case cases[] = {
      {"https://example.com/popup", true, D::Popup},
      {"https://example.com/link", false, D::LoadInPage},
      {" https://example.com/ ", false, D::LoadInPage},
      {"about:blank", true, D::CaptureWindow},
      {"blob:https://example.com/1", false, D::CaptureWindow},
      {"data:text/plain,x", false, D::CaptureWindow},
      {"file:///etc/passwd", true, D::Refuse},
      {"https://user:pw@example.com/", false, D::Refuse},
      {"mailto:a@example.com", false, D::Refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(new_window_rule({c.url, c.sized}), c.decision) << c.url;
  // Only what no size could turn into a window is refused before the engine makes one.
  for (const auto& c : cases) EXPECT_EQ(new_window_possible(c.url), c.decision != D::Refuse) << c.url;
}

PageRuleSeams app_links_seams() {
  PageRuleSeams seams;
  seams.is_app_link = [](std::string_view url) {
    return url.substr(0, 20) == "https://app.example/" || url.substr(0, 8) == "zoomus:/";
  };
  return seams;
}

TEST(PopupNavigationRule, FollowsPagesAndEmptyDocumentsAndOffersAppLinks) {
  using D = NavigationDecision;
  struct Case {
    std::string url;
    D decision;
  };
  const Case cases[] = {
      {"https://app.example/join", D::OfferAppLink},
      {"zoomus://meet", D::OfferAppLink},
      {"https://pay.example.com/confirm", D::Allow},
      {"http://127.0.0.1:8080/done", D::Allow},
      {"about:blank", D::Allow},
      {"blob:https://pay.example.com/1", D::Allow},
      {"data:text/html,<title>Sign in</title>", D::Refuse},  // no origin to show: a fake sign-in form's way in
      {"DATA:text/html,x", D::Refuse},
      {"ftp://example.com/file", D::Refuse},
      {"file:///etc/passwd", D::Refuse},
      {"javascript:alert(1)", D::Refuse},
      {"velmar-escape://token/key/x", D::Refuse},  // a popup has no escape channel
      {"", D::Refuse},
  };
  const PageRuleSeams seams = app_links_seams();
  for (const auto& c : cases) EXPECT_EQ(popup_navigation_rule({c.url}, seams), c.decision) << c.url;
}

TEST(CaptureNavigationRule, OnlyTheFirstApprovedAddressReachesThePage) {
  using D = CaptureDecision;
  struct Step {
    std::string url;
    D decision;
  };
  // One capture window's navigations, in order, sharing its flag.
  const Step steps[] = {
      {"about:blank", D::Allow},
      {"blob:https://example.com/1", D::Allow},
      {"data:text/html,x", D::Allow},
      {"zoomus://meet", D::OfferAppLink},  // offered, and the flag stays clear
      {"https://user:pw@example.com/", D::Close},
      {"https://example.com/real", D::LoadInPage},
      {"about:blank", D::Allow},
      {"https://example.com/second", D::Close},
      {"https://app.example/join", D::OfferAppLink},  // an app link once the page has its address
      {"file:///etc/passwd", D::Close},
  };
  std::atomic<bool> handled{false};
  const PageRuleSeams seams = app_links_seams();
  for (const auto& s : steps) EXPECT_EQ(capture_navigation_rule({s.url}, seams, handled), s.decision) << s.url;
  EXPECT_TRUE(handled.load());
}

TEST(ControlsNavigationRule, AllowsTheAppOriginAndFramesOfItsOwnMarkup) {
  const std::string_view origin = "velmar://localhost";
  struct Case {
    std::string url;
    bool allowed;
  };
  const Case cases[] = {
      {"velmar://localhost/browser-controls.html", true},
      {"velmar://localhost/", true},
      {"velmar://localhost", false},
      {"velmar://localhost.evil/x", false},
      {"velmar://localhost:8080/x", false},
      {"http://localhost/browser-controls.html", false},
      {"http://localhost:5173/", false},
      {"https://example.com/", false},
      {"about:srcdoc", true},
      {"about:srcdoc#x", false},
      {"about:blank", false},
      {"data:text/html,<p>x</p>", false},
  };
  for (const auto& c : cases) EXPECT_EQ(controls_navigation_allowed(c.url, origin), c.allowed) << c.url;
}

}  // namespace
}  // namespace velmar::browser
