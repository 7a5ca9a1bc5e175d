// The browser's outside applications through GIO over desktop entries of
// our own, with this app as the default web browser: the desktop's own
// opener brings a web address here, and an address leaving the app goes to
// the other browser, never back.
#include "platform/browser/gio_outside_apps.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "browser/shared.hpp"
#include "browser/url_opening.hpp"
#include "platform/fake_desktop.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace {

class GioOutsideAppsTest : public ::testing::Test {
 protected:
  void SetUp() override { home = test::fake_applications_home(); }
  std::string opened() { return test::wait_for_log(log); }

  std::filesystem::path home;
  test::TempDir tmp;
  std::filesystem::path log = tmp / "opened.log";
  test::ScopedEnv log_env{"VELMAR_TEST_OPEN_LOG", log.string()};
  std::shared_ptr<browser::OutsideApps> apps = platform::make_gio_outside_apps();
};

TEST_F(GioOutsideAppsTest, TheDesktopsOpenerBringsWebAddressesHereAndOpeningOutsideNeverDoes) {
  // The desktop's own opener, as a link clicked in another program would be.
  const std::string command = "gio open 'https://127.0.0.1:9/in' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(opened(), (home / "velmar").string() + ":https://127.0.0.1:9/in\n");
  std::filesystem::remove(log);

  auto standard = apps->default_for("https://127.0.0.1:9/");
  ASSERT_TRUE(standard);
  EXPECT_EQ(standard->id, browser::kOwnDesktopId);
  auto opened_outside = browser::open_elsewhere(*apps, "https://127.0.0.1:9/out");
  ASSERT_TRUE(opened_outside) << opened_outside.error();
  EXPECT_EQ(opened(), (home / "fox").string() + ":https://127.0.0.1:9/out\n");
}

TEST_F(GioOutsideAppsTest, ListsTheInstalledBrowsersAndNamesAppLinkHandlers) {
  const auto listed = browser::external_browsers(browser::web_handlers(*apps));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], (browser::ExternalBrowser{"velmar-test-fox.desktop", "Fox"}));
  auto mail = apps->default_for("mailto:someone@example.com");
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->id, "velmar-test-fox.desktop");
  EXPECT_EQ(mail->path, (home / "data" / "applications" / "velmar-test-fox.desktop").string());
  EXPECT_FALSE(apps->default_for("nobody-handles-this:x"));
  ASSERT_TRUE(apps->launch(*mail, "mailto:someone@example.com"));
  EXPECT_EQ(opened(), (home / "fox").string() + ":mailto:someone@example.com\n");
}

}  // namespace
}  // namespace velmar
