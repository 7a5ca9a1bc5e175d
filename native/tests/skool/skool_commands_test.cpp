// The four community commands as the page's requests reach them: through
// the dispatcher, over a session store on scripted secret items and a fake
// community API on 127.0.0.1 with a test CA. What the service saw is read
// back from the fake.
#include <gtest/gtest.h>

#include "catalogue/dispatch_wait.hpp"
#include "cloud/cloud_fixture.hpp"
#include "skool/skool_commands.hpp"
#include "skool/skool_state.hpp"
#include "socials/relayed_requests.hpp"
#include "socials/scripted_items.hpp"
#include "support/running_context.hpp"

namespace velmar::test::skool_commands {
namespace {

using skool::SkoolSession;
using socials::ScriptedItems;

const std::pair<std::string, std::string> kJson = {"Content-Type", "application/json"};
const std::string kConnectFirst = "Connect a Skool community first (Velmar ▸ Connect Skool community…).";
const std::string kReconnect = "Skool rejected the saved session. Reconnect your Skool community.";
// The second extra has both = and ; in its value, so each request in the tests also checks that
// stored values reach the wire unquoted and unescaped.
const SkoolSession kSession{"tok", "cid", "u1", "Ada Lovelace", {{"theme", "dark"}, {"pref", "a=b;c"}}};
// Written out by hand, not built with cookie_header(), so a mistake there cannot slip into the
// expected value too.
const std::string kCookie = "auth_token=tok; client_id=cid; theme=dark; pref=a=b;c";

// Gives an error the JSON shape in which a refused command's value arrives, so the two can be
// compared directly.
Json invalid(const std::string& message) { return NativeError::invalid(message).to_json(); }

// Wires the commands as a running program would: the handlers go into table_, and the state they
// need is managed by ctx_. The community API and the video feeds both point at the same fake
// server, so one script of replies serves both and requests to either land in one list.
class SkoolCommands : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    client_.emplace(http());
    sessions_ = std::make_shared<skool::SessionStore>(items_);
    // This registration is what separates a started program from the last test in the file, where
    // the same handlers run without a SkoolState and refuse everything.
    ctx_.states().manage(std::make_shared<skool::SkoolState>(
        skool::SkoolState{sessions_, skool::SkoolApi{server().url(""), client()},
                          skool::YouTubeFeeds{server().url(""), client(), channel_ids_}}));
    skool::register_skool_handlers(table_);
  }

  // Hands out a lookup, not a pointer. The client is fetched anew when a request needs it, so a
  // test can reset client_ midway and the next request gets null. The count shows whether a
  // command got as far as asking.
  std::function<const HttpClient*()> client() {
    return [this]() -> const HttpClient* {
      ++client_asks_;
      return client_ ? &*client_ : nullptr;
    };
  }

  // Files the item behind the store's back and leaves its cache alone. Once the store has answered
  // "absent", a saved session stays unseen until cache_session is called as well.
  void save(const SkoolSession& session) { items_->items["skool-session"] = skool::session_text(session); }

  // Passes the body on as raw text, so parsing it is part of what is tested, and waits for the
  // answer before returning.
  Told ask(const std::string& name, std::string body) {
    return told_of(dispatch_payload_and_wait(table_, ctx_, name, catalogue::unparsed_payload(std::move(body))));
  }

  std::shared_ptr<ScriptedItems> items_ = std::make_shared<ScriptedItems>();
  std::shared_ptr<skool::SessionStore> sessions_;
  std::optional<HttpClient> client_;
  int client_asks_ = 0;
  // Shared with the feeds object built in SetUp, which lets a test look into the cache that the
  // command uses.
  std::shared_ptr<skool::ChannelIdCache> channel_ids_ = std::make_shared<skool::ChannelIdCache>();
  RunningContext ctx_;
  catalogue::HandlerTable table_;
};

// Runs the whole life of a session on one store: absent, connected, a refused clear, cleared, and
// cleared again. The order matters, since each step starts from what the one before left in the
// cache.
TEST_F(SkoolCommands, StatusAndClearingAsTheSettingsViewSeesThem) {
  EXPECT_EQ(ask("skool_session_status", "{}").value.dump(), R"({"present":false,"userName":""})");
  // Known absent is kept: a session filed later is not seen until the next run.
  save(kSession);
  EXPECT_EQ(ask("skool_session_status", "{}").value.dump(), R"({"present":false,"userName":""})");
  EXPECT_EQ(items_->finds, 1);

  // The connect flow's road: store, then cache.
  ASSERT_TRUE(sessions_->store_session(SkoolSession{"t", "c", "", "", {}}).ok());
  // Storing alone would not change the status here, because the absent answer from above is still
  // cached.
  sessions_->cache_session(SkoolSession{"t", "c", "", "", {}});
  // An empty payload is accepted just like {}.
  EXPECT_EQ(ask("skool_session_status", "").value.dump(), R"({"present":true,"userName":""})");

  // A failed clear keeps the item and the session, and says why.
  items_->remove_fault = secret_items::SecretItemFault{secret_items::SecretItemFault::Kind::Failed, "locked"};
  const Told refused = ask("skool_clear_session", "{}");
  EXPECT_TRUE(!refused.ok && refused.value == NativeError::io_message("Clear Skool session", std::nullopt, "locked").to_json())
      << described(refused);
  EXPECT_EQ(ask("skool_session_status", "{}").value["present"], true);

  items_->remove_fault.reset();
  const Told cleared = ask("skool_clear_session", "{}");
  // Success carries no data: the value is JSON null.
  EXPECT_TRUE(cleared.ok && cleared.value.is_null()) << described(cleared);
  EXPECT_EQ(items_->items.count("skool-session"), 0u);
  EXPECT_EQ(ask("skool_session_status", "{}").value.dump(), R"({"present":false,"userName":""})");
  EXPECT_TRUE(ask("skool_clear_session", "{}").ok);
  // The very first status call made the only keyring read. After the clear, the absent answer came
  // from memory as well.
  EXPECT_EQ(items_->finds, 1);
}

// Each row gives the page's request, the scripted reply, the expected answer, and the method,
// target and body the service should have seen. The two refused rows leave the reply and the last
// three empty. Most statuses are plain data for the page, 302 and 500 included. The 500 and the
// first 401 row carry the same body, so there it is the status alone that turns a reply into a
// reconnect error.
TEST_F(SkoolCommands, RequestsCarryTheSessionAndRepliesComeBackAsData) {
  save(kSession);
  const RelayedRequest cases[] = {
      {"a lower-case method and a null body", R"({"method":"get","route":"/self","body":null})",
       http_reply(200, {kJson}, R"({"id":"u1"})"), {true, Json::parse(R"({"status":200,"body":{"id":"u1"}})")},
       "GET", "/self", ""},
      {"a new post, body compact and sorted, query kept",
       R"({"method":"POST","route":"/posts?follow=true","body":{"title":"Hi","group_id":"g"}})",
       http_reply(201, {kJson}, R"({"id":"p"})"), {true, Json::parse(R"({"status":201,"body":{"id":"p"}})")}, "POST",
       "/posts?follow=true", R"({"group_id":"g","title":"Hi"})"},
      {"a reply that is not JSON", R"({"method":"GET","route":"/labels/abc"})", http_reply(200, {}, "<b>hi</b>"),
       {true, Json::parse(R"({"status":200,"body":"<b>hi</b>"})")}, "GET", "/labels/abc", ""},
      {"an empty reply", R"({"method":"GET","route":"/groups/g1/"})", http_reply(204, {}, ""),
       {true, Json::parse(R"({"status":204,"body":""})")}, "GET", "/groups/g1/", ""},
      {"a redirect is not followed", R"({"method":"GET","route":"/self"})",
       http_reply(302, {{"Location", "https://elsewhere.test/"}}, ""), {true, Json::parse(R"({"status":302,"body":""})")},
       "GET", "/self", ""},
      {"a 500 without a known phrase is data", R"({"method":"GET","route":"/self"})",
       http_reply(500, {kJson}, R"({"error":"boom"})"), {true, Json::parse(R"({"status":500,"body":{"error":"boom"}})")},
       "GET", "/self", ""},
      {"the same with 401 asks to reconnect", R"({"method":"GET","route":"/self"})",
       http_reply(401, {kJson}, R"({"error":"boom"})"), {false, invalid(kReconnect)}, "GET", "/self", ""},
      {"a 403 naming the level is about permission", R"({"method":"POST","route":"/posts","body":{}})",
       http_reply(403, {kJson}, R"({"error":"Must be admin or level 2"})"),
       {false, invalid("You do not have permission to post in that community.")}, "POST", "/posts", "{}"},
      {"an unsupported method", R"({"method":"delete","route":"/self"})", "",
       {false, invalid("Unsupported Skool method: DELETE")}, "", "", ""},
      {"an unlisted route", R"({"method":"GET","route":"/users/1"})", "",
       {false, invalid("Skool route is not allowed: /users/1")}, "", "", ""},
  };
  const auto ask_request = [this](const std::string& body) { return ask("skool_request", body); };
  // Compares the complete header map, so a header that is missing, changed or added fails the row.
  const auto sent = [](const RelayedRequest& c, const SeenRequest& request) {
    std::map<std::string, std::string> expected = {
        {"host", "127.0.0.1:" + std::to_string(server().port())},
        {"cookie", kCookie},
        {"accept", "application/json"},
        {"user-agent", "Velmar/0.3.1"},
        {"connection", "close"},
    };
    // The length is that of the compact, sorted body: {"group_id":"g","title":"Hi"} gives 29, and
    // an empty object still counts as a body of 2 bytes.
    if (!c.sent_body.empty()) {
      expected["content-type"] = "application/json";
      expected["content-length"] = std::to_string(c.sent_body.size());
    }
    // A request without a body may leave out content-length or send 0; both pass, but another
    // value does not.
    if (request.headers.count("content-length") && c.sent_body.empty()) expected["content-length"] = "0";
    EXPECT_EQ(request.headers, expected);
  };
  check_relayed(server(), cases, ask_request, sent);
  // The rows share one store, so the session was read for the first and reused for the rest.
  EXPECT_EQ(items_->finds, 1);
}

// Walks through the refusals in the order a request meets them. The running count of seen requests
// tells a refusal made before sending from one made on the reply.
TEST_F(SkoolCommands, NothingIsSentWithoutASessionOrPastALimit) {
  const std::string get_self = R"({"method":"GET","route":"/self"})";
  const Told none = ask("skool_request", get_self);
  EXPECT_TRUE(!none.ok && none.value == invalid(kConnectFirst)) << described(none);
  // The session is checked before the client is even asked for.
  EXPECT_EQ(client_asks_, 0);

  // {"c":"…"} is 8 bytes around the text.
  save(kSession);
  // The refusal above left "absent" in the cache, so the filed item alone would not be noticed.
  sessions_->cache_session(kSession);
  // Fills the text so that the compact JSON is exactly total bytes: for 10 it is {"c":"xx"}. total
  // must be at least 8, or the unsigned subtraction wraps round to a huge length.
  const auto body_of = [](std::size_t total) { return Json{{"c", std::string(total - 8, 'x')}}; };
  // One reply is enough for the two requests that follow, since the oversized one never reaches
  // the server.
  server().script({http_reply(200, {kJson}, "{}")});
  const Told exact = ask("skool_request", Json{{"method", "POST"}, {"route", "/files"}, {"body", body_of(skool::kMaxRequestBody)}}.dump());
  EXPECT_TRUE(exact.ok) << described(exact);
  const Told over = ask("skool_request", Json{{"method", "POST"}, {"route", "/files"}, {"body", body_of(skool::kMaxRequestBody + 1)}}.dump());
  EXPECT_TRUE(!over.ok && over.value == NativeError::limit_reached("Skool request body is too large").to_json())
      << described(over);

  // Replies: the limit itself is read, one byte more is refused, announced or not.
  const std::string at_limit(skool::kMaxResponseBody, 'a');
  // The last row sends a body of only two bytes, so its refusal rests on the announced length and
  // not on what was read.
  const struct {
    const char* name;
    std::string reply;
    bool ok;
  } replies[] = {
      {"exactly the limit", http_reply(200, {}, at_limit), true},
      {"one byte more", http_reply(200, {}, at_limit + "a"), false},
      {"a length that announces more", http_reply(200, {{"Content-Length", "8388609"}}, "{}"), false},
  };
  for (const auto& r : replies) {
    SCOPED_TRACE(r.name);
    server().script({r.reply});
    const Told told = ask("skool_request", get_self);
    // The description is cut short because a reply at the limit would otherwise flood the test
    // output.
    ASSERT_EQ(told.ok, r.ok) << described(told).substr(0, 200);
    if (!r.ok) {
      EXPECT_EQ(told.value, NativeError::limit_reached("Skool response is too large to read").to_json());
    }
  }
  // One post at the body limit plus the three replies. The request without a session and the
  // oversized post are not among them.
  EXPECT_EQ(seen_now().size(), 4u);

  // A session whose token could start a header line is never sent.
  sessions_->cache_session(SkoolSession{"tok\r\nx-evil: 1", "c", "", "", {}});
  const Told unsafe = ask("skool_request", get_self);
  EXPECT_FALSE(unsafe.ok);
  EXPECT_EQ(unsafe.value["code"], "io_error") << described(unsafe);
  EXPECT_EQ(seen_now().size(), 4u);

  // No client: refused once the session is in hand.
  sessions_->cache_session(kSession);
  client_.reset();
  const Told clientless = ask("skool_request", get_self);
  EXPECT_TRUE(!clientless.ok && clientless.value == invalid("Could not start the Skool HTTP client")) << described(clientless);
}

// The first half drops a real connection and checks the full error. The second calls the wording
// function directly: timeout, connect and tls get fixed sentences, with connect and tls sharing
// one, while a protocol error keeps its own text.
TEST_F(SkoolCommands, TransportFailuresAreWordedForTheService) {
  save(kSession);
  server().script({kDropConnection});
  const Told dropped = ask("skool_request", R"({"method":"GET","route":"/self"})");
  EXPECT_TRUE(!dropped.ok && dropped.value == NativeError::io_message("Skool request", std::nullopt,
                                                                      "Velmar could not send the request to Skool.")
                                                 .to_json())
      << described(dropped);
  const struct {
    HttpErrorKind kind;
    std::string text;
  } kinds[] = {
      {HttpErrorKind::timeout, "Skool did not respond before the request timed out."},
      {HttpErrorKind::connect, "Velmar could not connect to Skool."},
      {HttpErrorKind::tls, "Velmar could not connect to Skool."},
      {HttpErrorKind::protocol, "own text"},
  };
  for (const auto& k : kinds) EXPECT_EQ(skool::describe_http_error(HttpError{k.kind, "own text"}), k.text);
}

TEST_F(SkoolCommands, ACommunityIsLookedUpByItsSlugAndEachAnswerWorded) {
  const std::string input = R"({"input":" https://www.skool.com/My-Group/about "})";
  const Told none = ask("skool_resolve_community", input);
  EXPECT_TRUE(!none.ok && none.value == invalid(kConnectFirst)) << described(none);

  save(kSession);
  sessions_->cache_session(kSession);
  // An id with a space in it, "a b", counts as no id at all. The last two rows have no reply
  // because they are refused before a request is made. The \xe2\x80\x9c and \xe2\x80\x9d bytes are
  // curly quotes in UTF-8.
  const struct {
    const char* name;
    std::string input;
    std::string reply;
    Told answer;
  } cases[] = {
      {"found, with its names", input,
       http_reply(200, {kJson}, R"({"id":123,"name":"my-group","metadata":{"display_name":"<img src=x onerror=alert(1)>"}})"),
       {true, Json::parse(R"({"id":"123","name":"<img src=x onerror=alert(1)>","slug":"my-group"})")}},
      {"not there", input, http_reply(404, {kJson}, "{}"),
       {false, invalid("No Skool community called \xe2\x80\x9cMy-Group\xe2\x80\x9d. Check the URL.")}},
      {"no id", input, http_reply(200, {kJson}, R"({"id":"a b"})"),
       {false, invalid("Skool did not return an id for \xe2\x80\x9cMy-Group\xe2\x80\x9d, so Velmar cannot post there.")}},
      {"a session turned down", input, http_reply(401, {kJson}, R"({"error":"x"})"), {false, invalid(kReconnect)}},
      {"another status", input, http_reply(500, {kJson}, R"({"error":"x"})"),
       {false, invalid("Skool returned HTTP 500 Internal Server Error for \xe2\x80\x9cMy-Group\xe2\x80\x9d")}},
      {"an empty input", R"({"input":"  "})", "", {false, invalid("Enter a Skool community URL or name.")}},
      {"the site alone", R"({"input":"https://www.skool.com"})", "",
       {false, invalid("That does not look like a Skool community. Use its URL, like https://www.skool.com/your-community.")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server().script(c.reply.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.reply});
    // The server's list grows across the rows, so each row counts only what it added.
    const std::size_t before = server().seen().size();
    const Told told = ask("skool_resolve_community", c.input);
    EXPECT_TRUE(told.ok == c.answer.ok && told.value == c.answer.value) << described(told);
    const auto seen = server().seen();
    // Must stop the test on a mismatch: the checks below read seen.back(), which needs at least
    // one request.
    ASSERT_EQ(seen.size() - before, c.reply.empty() ? 0u : 1u);
    if (c.reply.empty()) continue;
    EXPECT_EQ(seen.back().method, "GET");
    EXPECT_EQ(seen.back().target, "/groups/My-Group");
    EXPECT_EQ(seen.back().headers.at("cookie"), kCookie);
  }
}

// No session is filed in this test, so the command works without a connected community.
TEST_F(SkoolCommands, ChannelVideosComeFromTheFeedWithAHandleLookedUpOnce) {
  const std::string id = "UCabcdefghijklmnopqrstuv";
  // Holds a decoy: UCbad comes first but is too short for a channel id, so the look-up has to pass
  // over it and take the full id from the link.
  const std::string page = "<html>videos.xml?channel_id=UCbad\"<a href=\"https://www.youtube.com/channel/" + id + "\">";
  // Titles are unescaped exactly once: &amp;lt; becomes the text &lt; and not <. The entry without
  // a video id is skipped, while the one without a title or date is kept with empty strings.
  const std::string feed =
      "<feed><title>Chan</title><entry><yt:videoId>v1</yt:videoId><title>A &amp;lt; &lt;img src=x onerror=alert(1)&gt;</title>"
      "<published>2026-01-02T03:04:05+00:00</published></entry><entry><title>no id</title></entry>"
      "<entry><yt:videoId>v2</yt:videoId></entry></feed>";
  // The watch links start with the base address given to the feeds object, here the fake server's,
  // whereas the thumbnail host is fixed.
  const Json videos = Json::parse(
      R"([{"videoId":"v1","title":"A &lt; <img src=x onerror=alert(1)>","url":")" + server().url("") +
      R"(/watch?v=v1","thumbnail":"https://i.ytimg.com/vi/v1/hqdefault.jpg","publishedAt":"2026-01-02T03:04:05+00:00"},)"
      R"({"videoId":"v2","title":"","url":")" + server().url("") +
      R"(/watch?v=v2","thumbnail":"https://i.ytimg.com/vi/v2/hqdefault.jpg","publishedAt":""}])");

  // First the page, then the feed; the second call sends only the feed request.
  server().script({http_reply(200, {}, page), http_reply(200, {}, feed), http_reply(200, {}, feed)});
  for (int call = 0; call < 2; ++call) {
    const Told told = ask("skool_youtube_videos", R"({"channel":" https://www.youtube.com/@Some.Name/videos "})");
    EXPECT_TRUE(told.ok && told.value == videos) << described(told);
  }
  const auto seen = seen_now();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, "/@Some.Name");
  EXPECT_EQ(seen[1].target, "/feeds/videos.xml?channel_id=" + id);
  EXPECT_EQ(seen[2].target, seen[1].target);
  for (const auto& request : seen) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.headers.at("cookie"), "SOCS=CAI") << "no session cookie goes to the video site";
    EXPECT_EQ(request.headers.at("accept"), "text/html,application/xml");
  }

  // A status outside 2xx, a redirect included, is named; a failed look-up is not remembered.
  const struct {
    const char* channel;
    std::vector<std::string> replies;
    Told answer;
  } failures[] = {
      {"@Gone", {http_reply(404, {}, "")}, {false, invalid("YouTube returned HTTP 404 Not Found for that channel")}},
      {"@Gone", {http_reply(302, {{"Location", "https://consent.test/"}}, "")},
       {false, invalid("YouTube returned HTTP 302 Found for that channel")}},
      {"@Gone", {http_reply(200, {}, "no markers")},
       {false, invalid("Could not find that YouTube channel. Check the URL or handle.")}},
      {id.c_str(), {http_reply(500, {}, "")},
       {false, invalid("YouTube returned HTTP 500 Internal Server Error for that channel")}},
      {"some..name", {}, {false, invalid("That is not a YouTube channel.")}},
      {" / ", {}, {false, invalid("Enter a YouTube channel.")}},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.channel);
    server().script(f.replies);
    const std::size_t before = server().seen().size();
    const Told told = ask("skool_youtube_videos", Json{{"channel", f.channel}}.dump());
    EXPECT_TRUE(told.ok == f.answer.ok && told.value == f.answer.value) << described(told);
    // Each scripted reply stands for one expected request, so an empty list also asserts that
    // nothing was sent.
    EXPECT_EQ(server().seen().size() - before, f.replies.size());
  }
  EXPECT_EQ(channel_ids_->find("Gone"), std::nullopt);
}

// The context has no SkoolState. The payloads are well formed, so the refusal comes from the
// missing state and not from a body that fails to parse.
TEST(SkoolCommandsUnstarted, EachCommandSaysPostingIsNotAvailable) {
  RunningContext ctx;
  catalogue::HandlerTable table;
  skool::register_skool_handlers(table);
  const Json unavailable = NativeError::unsupported("Skool posting is not available in this build").to_json();
  for (const auto& [name, body] : std::vector<std::pair<std::string, std::string>>{
           {"skool_session_status", "{}"},
           {"skool_clear_session", "{}"},
           {"skool_request", R"({"method":"GET","route":"/self"})"},
           {"skool_resolve_community", R"({"input":"g"})"},
           {"skool_youtube_videos", R"({"channel":"@x"})"}}) {
    auto answer = dispatch_payload_and_wait(table, ctx, name, catalogue::unparsed_payload(body));
    ASSERT_FALSE(answer.ok()) << name;
    EXPECT_EQ(answer.error(), unavailable) << name;
  }
}

}  // namespace
}  // namespace velmar::test::skool_commands
