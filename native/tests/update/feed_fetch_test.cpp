/*
 * Fetches a feed from a local HTTPS server and checks the parsed manifest, the error message and
 * the requests made. A test writes latest.json and its signature into its own folder, and
 * fetch_with builds a Config from the test signer's key and runs the fetch to its end. The feed is
 * asked for first and the signature second, so the request list shows how far a fetch got.
 */
#include <gtest/gtest.h>

#include "app/update/feed.hpp"
#include "update/update_fixtures.hpp"

namespace velmar::update {
namespace {

using test::FeedServer;

class FeedFetch : public ::testing::Test {
 protected:
  // Serves a feed signed for `version` under a folder of this test's own.
  void serve(std::string feed, const std::string& version = "0.4.0") {
    // Feed and signature are written together, so a second call leaves no stale signature behind.
    test::write_all(dir_ / "latest.json", feed);
    test::write_all(dir_ / "latest.json.sig", signer_.sign_b64(feed, "timestamp:1\tversion:" + version));
  }

  Result<Manifest, std::string> fetch_with(std::string endpoint) {
    Config config{signer_.pubkey_b64(), std::move(endpoint), false};
    return ctx_.run(fetch(config));
  }
  Result<Manifest, std::string> fetch_here() { return fetch_with(server_.url(name_ + "/latest.json")); }
  std::vector<std::string> requests() const { return server_.requests(name_ + "/"); }

  FeedServer& server_ = FeedServer::instance();
  std::string name_ = std::string("fetch-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::path dir_ = server_.folder(name_);
  test::Signer signer_;
  test::RecordingContext ctx_;
};

TEST_F(FeedFetch, ReadsAndVerifiesTheFeedAndItsSignature) {
  serve(R"({"version":"0.4.0"})");
  auto m = fetch_here();
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->version, "0.4.0");
  EXPECT_EQ(requests(), (std::vector<std::string>{"/" + name_ + "/latest.json", "/" + name_ + "/latest.json.sig"}));
}

TEST_F(FeedFetch, RefusesAnythingButLowerCaseHttpsBeforeAnyRequest) {
  serve(R"({"version":"0.4.0"})");
  const std::string https = server_.url(name_ + "/latest.json");
  for (const std::string& endpoint : {"http" + https.substr(5), "HTTPS" + https.substr(5)}) {
    auto m = fetch_with(endpoint);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), "Updates are only fetched over https.");
  }
  EXPECT_TRUE(requests().empty());
}

TEST_F(FeedFetch, AcceptsAFeedOfExactlyOneMebibyteAndRefusesOneByteMore) {
  std::string feed = R"({"version":"0.4.0"})";
  // Spaces after the closing brace keep the JSON valid while filling it to 1,048,576 bytes.
  feed.resize(1024 * 1024, ' ');
  serve(feed);
  auto m = fetch_here();
  EXPECT_TRUE(m.ok()) << m.error();

  feed.push_back(' ');
  // Signed again, so the extra byte is the only thing wrong.
  serve(feed);
  m = fetch_here();
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error(), "Can't check for updates: the update feed is too large");
}

TEST_F(FeedFetch, NeverFollowsARedirect) {
  // Makes the server answer 301 with this path. The target exists, so following it would show as
  // another request.
  test::write_all(dir_ / "latest.json.redirect", "/" + name_ + "/moved.json");
  test::write_all(dir_ / "moved.json", R"({"version":"0.4.0"})");
  auto m = fetch_here();
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error(), "Can't check for updates: the server answered 301 Moved Permanently");
  EXPECT_EQ(requests(), std::vector<std::string>{"/" + name_ + "/latest.json"});
}

TEST_F(FeedFetch, AMissingSignatureFailsWithItsOwnRequest) {
  test::write_all(dir_ / "latest.json", R"({"version":"0.4.0"})");
  auto m = fetch_here();
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error(), "Can't check for updates: the server answered 404 Not Found");
  // Two requests show that the feed arrived and the signature is what got the 404.
  EXPECT_EQ(requests().size(), 2u);
}

TEST_F(FeedFetch, ASignatureThatIsNotTextIsABadSignature) {
  test::write_all(dir_ / "latest.json", R"({"version":"0.4.0"})");
  // These two bytes aren't UTF-8. The download succeeds, so the message is about the signature and
  // not the server.
  test::write_all(dir_ / "latest.json.sig", "\xff\xfe");
  auto m = fetch_here();
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error(), "Bad update feed signature.");
}

TEST_F(FeedFetch, AnUnreachableServerNamesTheClientError) {
  // Port 9 on loopback: nothing listens there.
  auto m = fetch_with("https://127.0.0.1:9/latest.json");
  ASSERT_FALSE(m.ok());
  EXPECT_TRUE(m.error().starts_with("Can't check for updates: could not connect")) << m.error();
}

}  // namespace
}  // namespace velmar::update
