/*
 * Drives the status and check commands against signed feeds from a local HTTPS server. A test
 * first stores an UpdateState with the settings and the program's path, then writes a feed with
 * its signature and calls the handlers that SetUp registered. A configured check reads the feed,
 * updates the stored status, announces it as an event and returns it, while the status command
 * reads the stored one without a request. The state must be in the context before a handler runs.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/update/check.hpp"
#include "app/update/commands.hpp"
#include "update/update_fixtures.hpp"

namespace velmar::update {
namespace {

using catalogue::CommandId;
using test::FeedServer;

class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(install_ / "velmar");
    // An empty file is enough for the folder to count as an installation.
    test::write_all(install_ / "velmar" / "velmar", "");
    register_update_handlers(table_);
  }

  void use_settings(Json settings, std::filesystem::path exe = {}) {
    ctx_.states().manage(std::make_shared<UpdateState>(
        std::move(settings), exe.empty() ? install_ / "velmar" / "velmar" : std::move(exe)));
  }
  void use_feed() { use_settings(test::updater_settings(server_.url(name_ + "/latest.json"), signer_.pubkey_b64())); }

  void serve(const std::string& version, bool with_our_platform = true, const std::string& extra = "") {
    // `extra` is pasted right after the notes, so it must begin with its own comma. The platform
    // entry names an archive that isn't served; a check succeeds without it.
    std::string feed = R"({"version":")" + version + R"(","notes":"Notes )" + version + R"(")" + extra;
    if (with_our_platform)
      feed += R"(,"platforms":{"linux-x86_64":{"url":"https://127.0.0.1/a.tar.gz","signature":")" +
              signer_.sign_b64("a", "version:" + version) + "\"}}";
    feed += "}";
    test::write_all(dir_ / "latest.json", feed);
    test::write_all(dir_ / "latest.json.sig", signer_.sign_b64(feed, "timestamp:1\tversion:" + version));
  }

  Json status() { return *table_.main_thread_handler(CommandId::update_status)(ctx_, {}); }
  // The handler returns a task and run drives it to its end, so events and stored status are
  // settled afterwards.
  Json check_now() { return *ctx_.run(table_.task_handler(CommandId::update_check)(ctx_, {})); }
  std::size_t requests() const { return server_.requests(name_ + "/").size(); }

  FeedServer& server_ = FeedServer::instance();
  // The server is shared between tests, so the test's name gives each one its own folder and
  // request count. Members are initialized in this order, and dir_ needs server_ and name_.
  std::string name_ = std::string("check-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::path dir_ = server_.folder(name_);
  test::TempDir install_;
  test::Signer signer_;
  test::RecordingContext ctx_;
  catalogue::HandlerTable table_;
};

// Also the starting point for a fresh configured status, which differs in `configured` alone.
const Json kNothing = Json::parse(
    R"({"current":"0.3.1","configured":false,"available":null,"installed":false,"checkedAt":null,"error":null})");

TEST_F(UpdateCheck, WithoutSettingsNothingIsFetchedStoredOrAnnounced) {
  use_settings(Json::object());
  EXPECT_EQ(status(), kNothing);
  EXPECT_EQ(check_now(), kNothing);
  EXPECT_TRUE(ctx_.events().empty());
  EXPECT_EQ(requests(), 0u);
}

TEST_F(UpdateCheck, AnInstallThatCannotBeReplacedIsNotConfigured) {
  // A newer, correctly signed feed is ready, so the program's path is what stops the check, before
  // any request.
  serve("0.4.0");
  // A build tree: the executable's folder is not a Velmar installation.
  test::write_all(install_ / "velmar-build", "");
  use_settings(test::updater_settings(server_.url(name_ + "/latest.json"), signer_.pubkey_b64()),
               install_ / "velmar-build");
  EXPECT_EQ(check_now(), kNothing);
  EXPECT_EQ(requests(), 0u);
}

TEST_F(UpdateCheck, AnInstallTheUserCannotWriteIsNotConfigured) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  use_feed();
  auto state = ctx_.states().try_get<UpdateState>();
  ASSERT_TRUE(config(*state).has_value());
  // The install belongs to root; checked as nobody, it cannot be replaced.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Groups and group ids go first: after setresuid the process no longer has the right to change
    // them.
    const bool dropped = setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
                         setresuid(65534, 65534, 65534) == 0;
    // The exit code carries the answer: 2 when the privileges couldn't be dropped, 1 when the
    // install still counts as configured, 0 as expected. _exit keeps the child from running the
    // test framework's cleanup a second time.
    _exit(!dropped ? 2 : config(*state).has_value() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(UpdateCheck, BeforeTheFirstCheckTheStatusIsFresh) {
  use_feed();
  Json want = kNothing;
  want["configured"] = true;
  EXPECT_EQ(status(), want);
  EXPECT_EQ(requests(), 0u);
}

TEST_F(UpdateCheck, ANewerFeedIsOfferedStoredAndAnnounced) {
  use_feed();
  serve("0.4.0", true, R"(,"pub_date":"2026-12-01")");
  const auto before = std::chrono::system_clock::now();
  Json got = check_now();
  ASSERT_TRUE(got["checkedAt"].is_number_integer());
  // checkedAt is in whole seconds and `before` is cut down to whole seconds too, so a check within
  // the same second passes.
  EXPECT_GE(got["checkedAt"].get<std::int64_t>(),
            std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count());
  got["checkedAt"] = 0;
  EXPECT_EQ(got.dump(),
            R"({"current":"0.3.1","configured":true,"available":{"version":"0.4.0","notes":"Notes 0.4.0",)"
            R"("date":"2026-12-01"},"installed":false,"checkedAt":0,"error":null})");
  auto events = ctx_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "update-status");
  events[0].second["checkedAt"] = 0;
  EXPECT_EQ(events[0].second, got);
  Json stored = status();
  stored["checkedAt"] = 0;
  EXPECT_EQ(stored, got);
}

struct OfferCase {
  const char* version;
  bool with_our_platform;
  const char* offered;  // available.version, or null
  friend void PrintTo(const OfferCase& c, std::ostream* os) {
    *os << c.version << (c.with_our_platform ? "" : " without our platform");
  }
};

class UpdateOffer : public UpdateCheck, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(UpdateOffer, OffersOnlyANewerBuildForThisComputer) {
  use_feed();
  serve(GetParam().version, GetParam().with_our_platform);
  Json got = check_now();
  // Finding nothing to offer is still a successful check: the time is set and there is no error.
  EXPECT_TRUE(got["checkedAt"].is_number_integer());
  EXPECT_TRUE(got["error"].is_null());
  if (GetParam().offered)
    EXPECT_EQ(got["available"]["version"], GetParam().offered);
  else
    EXPECT_TRUE(got["available"].is_null()) << got.dump();
}

// The running version is 0.3.1. The pre-release 0.3.1-rc.1 comes before it, while 0.3.1+b2 counts
// as newer, so build metadata takes part in the comparison. A leading v is accepted and repeated
// in the offer.
INSTANTIATE_TEST_SUITE_P(Feeds, UpdateOffer,
                         ::testing::Values(OfferCase{"0.3.1", true, nullptr}, OfferCase{"0.2.0", true, nullptr},
                                           OfferCase{"0.3.1-rc.1", true, nullptr},
                                           OfferCase{"0.4.0", false, nullptr}, OfferCase{"v0.4.0", true, "v0.4.0"},
                                           OfferCase{"0.3.1+b2", true, "0.3.1+b2"}));

TEST_F(UpdateCheck, AFailedCheckKeepsTheLastOfferUntilTheNextSuccess) {
  use_feed();
  serve("0.4.0");
  const Json good = check_now();

  test::write_all(dir_ / "latest.json", R"({"version":"0.5.0"})");  // no longer matches its signature
  Json failed = check_now();
  EXPECT_EQ(failed["error"], "The update feed isn't signed by Velmar's release key.");
  EXPECT_EQ(failed["available"], good["available"]);
  EXPECT_EQ(failed["checkedAt"], good["checkedAt"]);
  EXPECT_EQ(status(), failed);

  serve("0.4.1");
  Json again = check_now();
  EXPECT_TRUE(again["error"].is_null());
  EXPECT_EQ(again["available"]["version"], "0.4.1");
  // Failures are announced too: one event for each of the three checks.
  EXPECT_EQ(ctx_.events().size(), 3u);
}

TEST_F(UpdateCheck, AFirstFailedCheckStoresTheErrorOnAFreshStatus) {
  use_feed();
  // Nothing was served, so the feed itself is the 404. checkedAt stays null because a failed check
  // doesn't set it.
  Json got = check_now();
  EXPECT_EQ(got["error"], "Can't check for updates: the server answered 404 Not Found");
  EXPECT_TRUE(got["checkedAt"].is_null());
  EXPECT_TRUE(got["configured"].get<bool>());
}

TEST_F(UpdateCheck, AnInstalledUpdateShowsInTheStoredStatus) {
  use_feed();
  serve("0.4.0");
  check_now();
  ctx_.states().try_get<UpdateState>()->mark_installed(*parse_version("0.4.0"));
  EXPECT_TRUE(status()["installed"].get<bool>());
}

TEST_F(UpdateCheck, TheLoopChecksAfterItsFirstWait) {
  use_feed();
  serve("0.4.0");
  // The first check comes after 10 ms and the next an hour later, so exactly one event can arrive
  // while the test polls for up to 30 s.
  start_loop(ctx_, LoopTimes{std::chrono::milliseconds(10), std::chrono::hours(1)});
  for (int i = 0; i < 600 && ctx_.events().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(ctx_.events().size(), 1u);
  EXPECT_EQ(ctx_.events()[0].second["available"]["version"], "0.4.0");
}

}  // namespace
}  // namespace velmar::update
