// The four posting commands as the page's requests reach them: through the
// dispatcher, with the body as the text the window hands over, over a key
// store on scripted secret items and a real configuration folder, and a
// fake posting service on 127.0.0.1 with a test CA.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalogue/dispatch_wait.hpp"
#include "cloud/cloud_fixture.hpp"
#include "socials/relayed_requests.hpp"
#include "socials/scripted_items.hpp"
#include "socials/socials_commands.hpp"
#include "socials/socials_state.hpp"
#include "support/running_context.hpp"
#include "support/temp_dir.hpp"

namespace velmar::test::socials_commands {
namespace {

using socials::ScriptedItems;

// A well-formed key is 67 characters: the 3 of "sk_" and 64 lower-case hex digits.
const std::string kKey = "sk_0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// Ends in c0de where the first key ends in cdef, so the last four digits in a status tell which of
// the two is held.
const std::string kOtherKey = "sk_fedcba9876543210fedcba9876543210fedcba9876543210fedcba987654c0de";
const std::string kFormMessage = "That is not a Zernio API key. Keys look like sk_ followed by 64 hex characters.";
const std::string kNoKey = "Connect a Zernio API key in Settings ▸ Socials first.";
const std::pair<std::string, std::string> kJson = {"Content-Type", "application/json"};

// The error as the page receives it, for comparing whole JSON values and not just the message.
Json invalid(const std::string& message) { return NativeError::invalid(message).to_json(); }

// Storage follows from presence: "keychain" with a key, "none" without.
Json status(bool present, const std::string& last_four) {
  return Json{{"present", present}, {"lastFour", last_four}, {"storage", present ? "keychain" : "none"}};
}

class SocialsCommands : public CloudFixture {
 protected:
  // The base is set up first, since the client and the service address below are taken from it.
  void SetUp() override {
    CloudFixture::SetUp();
    client_.emplace(http());
    // The store shares items_ with the test, which can therefore plant a key behind its back and
    // look at what was written. The callback names the folder holding the plain-text copy that
    // goes when a key is stored or cleared.
    keys_ = std::make_shared<socials::ApiKeyStore>(
        items_, socials::plain_file_removal([this]() -> Result<std::string, NativeError> { return config_.path().string(); }));
    // The base address already carries /api/v1, so the route /accounts reaches the service as
    // /api/v1/accounts. The client is handed out as a pointer into this fixture.
    ctx_.states().manage(std::make_shared<socials::SocialsState>(
        socials::SocialsState{keys_, server().url("/api/v1"), [this] { return &*client_; }}));
    socials::register_socials_handlers(table_);
  }

  // One request as the window hands it over: the body unparsed, read where
  // the command runs.
  Told ask(const std::string& name, std::string body, catalogue::CommandContext* ctx = nullptr) {
    // The text is not parsed here, so a test can also send a body that is not valid JSON and see
    // how the command answers.
    return told_of(dispatch_payload_and_wait(table_, ctx ? *ctx : ctx_, name, catalogue::unparsed_payload(std::move(body))));
  }

  std::filesystem::path plain_file() const { return config_.path() / "socials-credentials.json"; }

  std::shared_ptr<ScriptedItems> items_ = std::make_shared<ScriptedItems>();
  TempDir config_;
  std::shared_ptr<socials::ApiKeyStore> keys_;
  std::optional<HttpClient> client_;
  // Declared after the client and the folder, so it is destroyed before them; the state it manages
  // has callbacks that point into this fixture.
  RunningContext ctx_;
  catalogue::HandlerTable table_;
};

// One running story: each step starts from the key, cache and file the previous one left, so the
// steps cannot be reordered.
TEST_F(SocialsCommands, StatusStoreAndClearTheKeyAsTheSettingsViewSeesThem) {
  // A key filed by other means before start: only a status that may
  // interact reads it; afterwards the cache answers the other kind too.
  items_->items["zernio-api-key"] = kKey;
  const struct {
    const char* body;
    Json answer;
  } statuses[] = {
      {R"({"allowInteraction":false})", status(false, "")},
      {R"({"allowInteraction":true})", status(true, "cdef")},
      {R"({"allowInteraction":false})", status(true, "cdef")},
  };
  for (const auto& s : statuses) {
    const Told told = ask("socials_api_key_status", s.body);
    EXPECT_TRUE(told.ok && told.value == s.answer) << s.body << ": " << described(told);
  }
  // Three statuses cost one lookup: the first may not interact and does not look, the second reads
  // the key, and the third is answered from the cache.
  EXPECT_EQ(items_->finds, 1);

  // The key as the page sends it; refused forms leave the stored key alone.
  std::string upper_hex = kOtherKey;
  // Turns an 8 into a capital A, still a hex digit, so only the case of the letter can be the
  // reason for refusal.
  upper_hex[10] = 'A';
  // The one accepted row must stay last, because every refused row expects the first key to be
  // still stored. That last row also shows that surrounding blanks are trimmed before the form is
  // checked and the key is stored.
  const struct {
    std::string key;
    Told answer;
  } stores[] = {
      {kOtherKey + "0", {false, invalid(kFormMessage)}},
      {kOtherKey.substr(0, 66), {false, invalid(kFormMessage)}},
      {upper_hex, {false, invalid(kFormMessage)}},
      {"pk_" + kOtherKey.substr(3), {false, invalid(kFormMessage)}},
      {"", {false, invalid(kFormMessage)}},
      {" \t" + kOtherKey + "\n", {true, status(true, "c0de")}},
  };
  // Written once before the loop, so the same file has to survive all five refusals and then go
  // with the sixth row.
  std::ofstream(plain_file()) << R"({"zernioApiKey":")" << kKey << R"("})";
  for (const auto& s : stores) {
    const Told told = ask("socials_set_api_key", Json{{"key", s.key}}.dump());
    // A failure names the row by the length of its key, 68 for the one with an extra digit and 70
    // for the padded one.
    EXPECT_TRUE(told.ok == s.answer.ok && told.value == s.answer.value) << s.key.size() << ": " << described(told);
    EXPECT_EQ(items_->items["zernio-api-key"], s.answer.ok ? kOtherKey : kKey) << s.key.size();
    // The plain-text copy goes only when a key is stored.
    EXPECT_EQ(std::filesystem::exists(plain_file()), !s.answer.ok) << s.key.size();
  }
  // No interaction is allowed, yet the new ending c0de comes back, so storing must also have
  // replaced the cached first key.
  const Told after_store = ask("socials_api_key_status", R"({"allowInteraction":false})");
  EXPECT_TRUE(after_store.ok && after_store.value == status(true, "c0de")) << described(after_store);

  // Cleared: null, nothing left, and every call then needs a key first,
  // without anything reaching the service.
  std::ofstream(plain_file()) << "{}";
  const Told cleared = ask("socials_clear_api_key", "{}");
  EXPECT_TRUE(cleared.ok && cleared.value.is_null()) << described(cleared);
  // Counted and not read with square brackets, which would insert an empty entry into the map.
  EXPECT_EQ(items_->items.count("zernio-api-key"), 0u);
  EXPECT_FALSE(std::filesystem::exists(plain_file()));
  // Interaction is allowed this time, so the answer cannot be blamed on a lookup that was not
  // permitted.
  const Told after_clear = ask("socials_api_key_status", R"({"allowInteraction":true})");
  EXPECT_TRUE(after_clear.ok && after_clear.value == status(false, "")) << described(after_clear);
  // The method and route are acceptable, which leaves the missing key as the only ground for
  // refusal.
  const Told call = ask("socials_request", R"({"method":"GET","route":"/accounts","body":null,"requestId":null})");
  EXPECT_TRUE(!call.ok && call.value == invalid(kNoKey)) << described(call);
  EXPECT_TRUE(seen_now().empty());
  // Clearing again, with nothing stored, succeeds as well.
  const Told again = ask("socials_clear_api_key", "");
  EXPECT_TRUE(again.ok && again.value.is_null()) << described(again);
}

TEST_F(SocialsCommands, RequestsCarryTheStoredKeyAndRepliesComeBackAsData) {
  // Fatal, because without a stored key every row below would fail with the message asking for
  // one.
  ASSERT_TRUE(ask("socials_set_api_key", Json{{"key", kKey}}.dump()).ok);
  const std::string id = "123E4567-e89b-12d3-a456-426614174000";
  // A reply with an HTTP error status is still a successful answer: the 404 arrives as data with
  // its body. The retry-after text "30" becomes the number 30, and rate-limit values the service
  // did not send are null. Rows with an empty reply must be refused before anything is sent.
  const RelayedRequest cases[] = {
      {"a lower-case method, null body and id", R"({"method":"get","route":"/accounts","body":null,"requestId":null})",
       http_reply(200, {kJson, {"retry-after", "30"}}, R"({"accounts":[]})"),
       {true, Json::parse(R"({"status":200,"body":{"accounts":[]},"rateLimit":{"remaining":null,"resetAt":null,"retryAfter":30}})")},
       "GET", "/api/v1/accounts", ""},
      {"optional members left out", R"({"method":"GET","route":"/posts?"})", http_reply(200, {kJson}, "[]"),
       {true, Json::parse(R"({"status":200,"body":[],"rateLimit":{"remaining":null,"resetAt":null,"retryAfter":null}})")},
       "GET", "/api/v1/posts?", ""},
      {"a body sorted and compact, with its id",
       R"({"method":"POST","route":"/posts","body":{"publishNow":true,"content":"Hi"},"requestId":")" + id + R"("})",
       http_reply(404, {kJson}, R"({"error":"gone"})"),
       {true, Json::parse(R"({"status":404,"body":{"error":"gone"},"rateLimit":{"remaining":null,"resetAt":null,"retryAfter":null}})")},
       "POST", "/api/v1/posts", R"({"content":"Hi","publishNow":true})"},
      {"an unsupported method", R"({"method":"patch","route":"/posts","body":null,"requestId":null})", "",
       {false, invalid("Unsupported Socials method: PATCH")}, "", "", ""},
      {"an unlisted route", R"({"method":"GET","route":"/posts/abc","body":null,"requestId":null})", "",
       {false, invalid("Socials route is not allowed: /posts/abc")}, "", "", ""},
      {"a malformed request id", R"({"method":"GET","route":"/posts","body":null,"requestId":"123e4567"})", "",
       {false, invalid("Socials request ID must be a canonical UUID")}, "", "", ""},
  };
  check_relayed(
      server(), cases, [this](const std::string& body) { return ask("socials_request", body); },
      [&id](const RelayedRequest& c, const SeenRequest& request) {
        EXPECT_EQ(request.headers.at("authorization"), "Bearer " + kKey);
        // The content type goes out only with a body, so both GET rows must lack it.
        EXPECT_EQ(request.headers.count("content-type"), c.sent_body.empty() ? 0u : 1u);
        // Only the row whose request text contains the id expects the header; a null id and an
        // omitted one both send none.
        EXPECT_EQ(request.headers.count("x-request-id"), c.body.find(id) == std::string::npos ? 0u : 1u);
      });
}

TEST_F(SocialsCommands, TheKeyNeverReachesTheLogsNorAnyAnswer) {
  // The catalogue marks the one command that carries the key, so its
  // request text is read once and wiped.
  EXPECT_TRUE(catalogue::command_entry(*catalogue::find_command("socials_set_api_key")).secret);

  std::string upper_hex = kOtherKey;
  // Lies within the 60 digits searched for below, so this refused key is looked for as a text of
  // its own.
  upper_hex[40] = 'F';
  // Capture starts before the first command, so anything printed by the answers gathered below is
  // included.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  std::vector<Told> answers;
  // A stored key the client cannot send: refused without echoing it.
  items_->items["zernio-api-key"] = kOtherKey + "\r\nx-injected: 1";
  // The line break in the planted key would start a second header, so the call has to fail before
  // sending.
  answers.push_back(ask("socials_request", R"({"method":"GET","route":"/profiles","body":null,"requestId":null})"));
  answers.push_back(ask("socials_set_api_key", Json{{"key", upper_hex}}.dump()));
  // The valid key is stored and the extra member ignored. This also replaces the planted value,
  // which the later request needs in order to be sent.
  answers.push_back(ask("socials_set_api_key", R"({"key":)" + Json(kKey).dump() + R"(,"extra":")" + kOtherKey + R"("})"));
  answers.push_back(ask("socials_set_api_key", R"({"key":")" + kOtherKey));  // not JSON
  answers.push_back(ask("socials_set_api_key", R"({"key":7})"));
  // Here and in the next row the key sits inside a value of the wrong type, where an error quoting
  // what it found would give it away.
  answers.push_back(ask("socials_set_api_key", R"({"key":[")" + kOtherKey + R"("]})"));
  answers.push_back(ask("socials_set_api_key", R"({"key":{"value":")" + kOtherKey + R"("}})"));
  answers.push_back(ask("socials_api_key_status", R"({"allowInteraction":true})"));
  server().script({http_reply(401, {kJson}, R"({"error":"Unauthorized"})")});
  answers.push_back(ask("socials_request", R"({"method":"GET","route":"/profiles","body":null,"requestId":null})"));
  answers.push_back(ask("socials_clear_api_key", "{}"));
  // Ends both captures before the checks, so that their own failure messages are not part of the
  // searched text.
  const std::string logged = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();

  // Searches for the first 60 of the 64 digits, because the last four are rightly shown in a
  // status.
  for (const std::string& secret : {kKey.substr(3, 60), kOtherKey.substr(3, 60), upper_hex.substr(3, 60)}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
    for (const Told& told : answers) EXPECT_EQ(told.value.dump().find(secret), std::string::npos) << described(told);
  }
  const bool expected_ok[] = {false, false, true, false, false, false, false, true, true, true};
  // Fatal, since the loop and the look at answers[8] below index by position.
  ASSERT_EQ(answers.size(), std::size(expected_ok));
  for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i].ok, expected_ok[i]) << i << ": " << described(answers[i]);
  // The service's own 401 is passed on as data, so the command itself counts as successful.
  EXPECT_EQ(answers[8].value["status"], 401) << described(answers[8]);
  // Two requests were asked for, but only the second, made with the valid key, arrived.
  EXPECT_EQ(seen_now().size(), 1u);
}

TEST(SocialsCommandsUnstarted, EachCommandSaysPostingIsNotAvailable) {
  // Without the posting state (it could not be set up) no command reaches
  // a keyring or the network.
  RunningContext ctx;
  catalogue::HandlerTable table;
  // The handlers are registered but the context is given no posting state, so the commands are
  // found and must answer for themselves.
  socials::register_socials_handlers(table);
  const Json unavailable = NativeError::unsupported("Social posting is not available in this build").to_json();
  const struct {
    const char* name;
    const char* body;
  } cases[] = {
      {"socials_api_key_status", R"({"allowInteraction":true})"},
      {"socials_set_api_key", R"({"key":"x"})"},
      {"socials_clear_api_key", "{}"},
      {"socials_request", R"({"method":"GET","route":"/posts","body":null,"requestId":null})"},
  };
  // The key "x" is malformed, yet the answer is the same as for the others, so the missing state
  // is noticed before the key's form is checked.
  for (const auto& c : cases) {
    auto answer = dispatch_payload_and_wait(table, ctx, c.name, catalogue::unparsed_payload(c.body));
    EXPECT_TRUE(!answer.ok() && answer.error() == unavailable) << c.name;
  }
}

}  // namespace
}  // namespace velmar::test::socials_commands
