/*
 * Checks the process-wide HTTP clients against the loopback server. One test walks a table of
 * accessors, comparing each client's limits and then sending a real request to see which user
 * agent arrives. The other asks for a redirect and expects to receive it unfollowed. Both depend
 * on the fixture having registered its test CA before an accessor is first called.
 */
#include "support/shared_clients.hpp"

#include "support/https_loopback.hpp"

namespace velmar::test {
namespace {

TEST_F(HttpsLoopback, SharedClientsCarryTheirUserAgentAndLimits) {
  struct Case {
    const char* name;
    const HttpClient* (*accessor)();
    Millis connect;
    std::optional<Millis> overall;
    // Empty means the client must have no stall limit at all, not that the check is skipped.
    std::optional<Millis> stall;
  };
  // A call's own limit may be longer than the client's (a publishing post
  // waits up to 180 s for its answer): such a client must not give up on
  // silence first.
  const Case cases[] = {
      {"cloud::api_client", cloud::api_client, Millis(10'000), Millis(30'000), Millis(60'000)},
      {"socials::api_client", socials::api_client, Millis(15'000), Millis(60'000), std::nullopt},
      {"skool::api_client", skool::api_client, Millis(15'000), Millis(60'000), std::nullopt},
      {"skool::upload_client", skool::upload_client, Millis(15'000), std::nullopt, Millis(60'000)},
      {"socials::upload_client", socials::upload_client, Millis(15'000), std::nullopt, Millis(60'000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpClient* client = c.accessor();
    ASSERT_NE(client, nullptr);
    // A second call must return the same object, not an equal copy.
    EXPECT_EQ(client, c.accessor());
    EXPECT_EQ(client->settings().connect_timeout, c.connect);
    EXPECT_EQ(client->settings().overall_timeout, c.overall);
    EXPECT_EQ(client->settings().stall_timeout, c.stall);

    auto response = fetch(*client, {.url = url(server().main_port, "/echo")});
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(header_of(*response, "X-Seen-User-Agent"), "Velmar/0.3.1");
  }
}

TEST_F(HttpsLoopback, SharedClientHandsRedirectsToTheCallerAsTheyCame) {
  auto response = fetch(*socials::api_client(), {.url = url(server().main_port, "/redirect")});
  ASSERT_TRUE(response.ok()) << response.error().message;
  // Had the client followed the redirect, the status and body would be those of /echo.
  EXPECT_EQ(response->status, 302u);
  EXPECT_EQ(header_of(*response, "Location"), "/echo");
  EXPECT_EQ(response->body, "moved");
}

}  // namespace
}  // namespace velmar::test
