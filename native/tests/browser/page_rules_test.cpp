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
    bool main_frame;
    D decision;
  };
  const Case cases[] = {
      {"velmar-escape://token", true, D::EscapeSignal},
      {"VELMAR-ESCAPE://token/key/find.open", true, D::EscapeSignal},
      {"https://app.example/join", true, D::OfferAppLink},  // an app link before the http rule
      {"zoomus://meet", true, D::OfferAppLink},
      {"https://example.com/", true, D::Allow},
      {"HTTP://example.com/", true, D::Allow},
      {"about:blank", true, D::Allow},
      {"blob:https://example.com/1234", true, D::Allow},
      {"data:text/html,<h1>Sign in</h1>", true, D::Refuse},  // a page's own top-level data: document
      {"data:text/html,frame", false, D::Allow},
      {"file:///etc/passwd", true, D::Refuse},
      {"javascript:alert(1)", true, D::Refuse},
      {"velmar://localhost/index.html", true, D::Refuse},
      {"velmar-ipc://localhost/x", false, D::Refuse},
      {"custom:thing", true, D::Refuse},
      {"", true, D::Refuse},
  };
  for (const auto& c : cases)
    EXPECT_EQ(page_navigation_rule({c.url, c.main_frame}, seams), c.decision) << c.url;
  // Without the seams nothing is an app link.
  EXPECT_EQ(page_navigation_rule({"zoomus://meet", true}, {}), D::Refuse);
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
}

TEST(ControlsNavigationRule, AllowsExactlyTheAppOrigin) {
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
  };
  for (const auto& c : cases) EXPECT_EQ(controls_navigation_allowed(c.url, origin), c.allowed) << c.url;
}

}  // namespace
}  // namespace velmar::browser
