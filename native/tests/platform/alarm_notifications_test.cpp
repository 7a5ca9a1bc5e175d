// Alarm notifications reach a notification server of our own on the
// private session bus: the body arrives escaped, and a second alarm of the
// same document replaces the first instead of adding one.
#include "platform/alarm_notifications.hpp"

#include <gtest/gtest.h>

#include "platform/notification_server.hpp"
#include "support/refused_threads.hpp"

namespace velmar::test {
namespace {

// First in this file, so that the alarm refused here is the first of the
// process: out of threads it shows nothing and leaves nothing queued, and
// the process goes on; the next test's first alarm makes the worker.
TEST(AlarmNotifications, AnAlarmWithoutAWorkerThreadShowsNothingAndLeavesNothingBehind) {
  {
    testing::RefusedThreads refused({"notifications"});
    EXPECT_NO_THROW(velmar_alarm_notify("velmar.alarm:/n/Dropped.md", "Dropped", "Alarm"));
    EXPECT_EQ(refused.refused(), 1);
  }
  EXPECT_TRUE(alarm_notifications_settle(0)) << "the refused alarm stayed queued for a worker that never came";
}

TEST(AlarmNotifications, OnePerDocumentWithTheBodyNeverReadAsMarkup) {
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "needs the private session bus of scripts/run-tests";
  NotificationServer server;
  ASSERT_TRUE(server.owned()) << "another notification server holds the name on this bus";

  velmar_alarm_notify("velmar.alarm:/n/Plan.md", "Plan & <b>budget</b>", "<a href=\"file:///etc\">Alarm</a> & co");
  velmar_alarm_notify("velmar.alarm:/n/Other.md", "Other", "Alarm");
  velmar_alarm_notify("velmar.alarm:/n/Plan.md", "Plan again", "Alarm");
  velmar_alarm_notify("velmar.alarm:/bad", "not \xFF UTF-8", "Alarm");
  ASSERT_TRUE(alarm_notifications_settle(10000));

  const auto posted = server.posted();
  ASSERT_EQ(posted.size(), 3u) << "text that is not UTF-8 is dropped";
  EXPECT_EQ(posted[0].summary, "Plan & <b>budget</b>") << "the summary is plain text by the protocol";
  EXPECT_EQ(posted[0].body, "&lt;a href=&quot;file:///etc&quot;&gt;Alarm&lt;/a&gt; &amp; co");
  EXPECT_EQ(posted[0].replaces, 0u);
  EXPECT_EQ(posted[1].replaces, 0u) << "another document has a notification of its own";
  EXPECT_EQ(posted[2].replaces, posted[0].id) << "the same document's alarm replaces its notification";
  EXPECT_EQ(posted[2].summary, "Plan again");
}

}  // namespace
}  // namespace velmar::test
