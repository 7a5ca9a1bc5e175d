// One speech request against a loopback HTTPS service with a test CA: the
// bytes each provider is sent, and how every kind of answer or silence
// becomes PCM or one fixed message.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "cloud/cloud_fixture.hpp"
#include "cloud/run_task.hpp"
#include "narration/speech_exchange.hpp"
#include "support/base64.hpp"

namespace velmar {
namespace {

using namespace narration;
using namespace velmar::test;

using Headers = std::vector<std::pair<std::string, std::string>>;

// Each test scripts the next answers of a loopback server, makes one speech call through speak(),
// and compares the PCM or the error with a fixed expectation. The fixture points all three
// provider hosts at that one server, so the provider passed to speak() decides the path, headers
// and body that arrive. Requests are counted against a number taken beforehand, because the
// server's record grows through a test. The cancel flag is shared by the calls of a test and stays
// set once stored. Scripts must be set before the call that is to consume them.
const std::string kKey = "sk-test_0123456789abcdefXYZ";

// The bytes run 0 to 250 and start again, so byte 251 is 0. As 251 is prime, the pattern does not
// line up with round block sizes, and a lost, repeated or swapped block changes the result.
std::string pcm_of(std::size_t bytes) {
  std::string out(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>(i % 251);
  return out;
}

// The section list stays empty because speak() hands the text over as a separate piece. Each style
// leaves its own trace in the expected bodies: "slow" becomes a tag pair around Grok's text,
// "calm" an annotation for Gemini and part of the instructions for OpenAI.
NarrationInput input_for(Provider provider) {
  switch (provider) {
    case Provider::Gemini:
      return {provider, "Tour", "gemini-3.8-flash-tts", "Kore", "en", "calm", {}};
    case Provider::Grok:
      return {provider, "Tour", "grok-tts", "eve", "en", "slow", {}};
    case Provider::OpenAI:
      break;
  }
  return {provider, "Tour", "gpt-4o-mini-tts", "alloy", "en", "calm", {}};
}

class SpeechExchange : public CloudFixture {
 protected:
  // The base set-up has to come first, since the client and the addresses below are taken from the
  // base fixture.
  void SetUp() override {
    CloudFixture::SetUp();
    client_.emplace(http(Millis(30'000)));
    // The "/speech" prefix is part of the host address, so the expected targets also prove that a
    // provider's own path is appended to it and does not replace it.
    hosts_.gemini = hosts_.xai = hosts_.openai = server().url("/speech");
  }

  // Runs one call to its end and returns its result. The call gets pointers to the client and
  // hosts of the fixture, so a test may change hosts_ before calling and the change takes effect.
  Result<std::string, NativeError> speak(Provider provider, std::chrono::milliseconds limit = kSpeechRequestLimit,
                                         const std::string& text = "Hello") {
    const NarrationInput input = input_for(provider);
    const Section piece{"Intro", text};
    SpeechCall call{&*client_, &hosts_, provider, kKey, cancel_, limit};
    // Two failures are kept apart here: an empty outer value means the task did not finish within
    // 30 seconds, while a finished task carries its own error inside. The first is turned into an
    // error with its own text, so a hang fails the message comparison of a test.
    auto got = run_task<Result<std::string, NativeError>>([&] { return speak_piece(call, input, piece); },
                                                          std::chrono::seconds(30));
    if (!got) return fail(NativeError::invalid("the call did not end"));
    return std::move(*got);
  }

  std::optional<HttpClient> client_;
  ProviderHosts hosts_;
  // Shared and atomic because one test sets it from a second thread while the call is waiting.
  // GoogleTest builds a new fixture for each test, so a set flag does not reach the next one.
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

// Success becomes "<ok>", which lets one comparison cover both outcomes and prints the unexpected
// error text when it fails.
std::string message_of(const Result<std::string, NativeError>& got) {
  return got.ok() ? "<ok>" : got.error().message;
}

TEST_F(SpeechExchange, EachProviderIsSentItsExactRequestOnce) {
  struct Case {
    Provider provider;
    std::string target;
    std::string auth_name;
    std::string auth_value;
    std::string body;
  };
  // Bodies are compared as text, so the order of the keys counts as well as their values. In these
  // three the keys stand in alphabetical order at each level.
  const std::vector<Case> cases = {
      {Provider::Gemini, "/speech/v1beta/interactions", "x-goog-api-key", kKey,
       R"({"generation_config":{"speech_config":[{"language":"en","voice":"Kore"}]},"input":[{"content":[{"annotations":[{"style":"calm","type":"speech_metadata"}],"text":"Hello","type":"text"}],"type":"user_input"}],"model":"gemini-3.8-flash-tts","response_format":{"mime_type":"audio/l16","sample_rate":24000,"type":"audio"},"store":false})"},
      {Provider::Grok, "/speech/v1/tts", "authorization", "Bearer " + kKey,
       R"({"language":"en","output_format":{"codec":"pcm","sample_rate":24000},"text":"<slow>Hello</slow>","voice_id":"eve","with_timestamps":false})"},
      {Provider::OpenAI, "/speech/v1/audio/speech", "authorization", "Bearer " + kKey,
       R"({"input":"Hello","instructions":"Speak in language en. calm","model":"gpt-4o-mini-tts","response_format":"pcm","stream_format":"audio","voice":"alloy"})"},
  };
  const std::string pcm = pcm_of(4'800);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(display_name(c.provider)));
    const std::size_t before = server().seen().size();
    // Gemini's audio comes as base64 inside a JSON answer, the other two send the samples as the
    // body itself. All three must yield the same PCM.
    const std::string reply =
        c.provider == Provider::Gemini
            ? http_reply(200, {{"Content-Type", "application/json"}},
                         R"({"status":"completed","steps":[{"type":"model_output","content":[{"type":"audio","mime_type":"audio/l16","data":")" +
                             encode_base64(pcm) + R"("}]}]})")
            : http_reply(200, {{"Content-Type", "audio/pcm"}}, pcm);
    server().script({reply});
    const auto got = speak(c.provider);
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(got.value(), pcm);
    const auto seen = server().seen();
    // Exactly one more request than before shows that a successful call is not sent twice; it also
    // makes back() below the request of this round.
    ASSERT_EQ(seen.size(), before + 1);
    const SeenRequest& request = seen.back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, c.target);
    // Header names are looked up in lower case, and at() throws when one is missing, so an absent
    // key header fails the test too.
    EXPECT_EQ(request.headers.at(c.auth_name), c.auth_value);
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    EXPECT_EQ(request.body, c.body);
  }
}

TEST_F(SpeechExchange, ABodyInChunksIsJoinedWhole) {
  const std::string pcm = pcm_of(96'000);
  std::string chunked;
  // 96,000 bytes make thirteen chunks of 7,000 and a last one of 5,000, so the joining has to cope
  // with a shorter final part.
  for (std::size_t at = 0; at < pcm.size(); at += 7'000) {
    const std::string part = pcm.substr(at, 7'000);
    char size[16];
    // HTTP chunk sizes are hexadecimal without a prefix: 7,000 is written as 1b58 and the last
    // 5,000 as 1388.
    std::snprintf(size, sizeof size, "%zx", part.size());
    chunked += std::string(size) + "\r\n" + part + "\r\n";
  }
  // A chunk of size zero ends the body; without it the client would still be waiting for more
  // data.
  chunked += "0\r\n\r\n";
  server().script({http_reply(200, {{"Content-Type", "audio/pcm"}, {"Transfer-Encoding", "chunked"}}, chunked)});
  const auto got = speak(Provider::OpenAI);
  ASSERT_TRUE(got.ok()) << got.error().message;
  EXPECT_EQ(got.value(), pcm);
}

TEST_F(SpeechExchange, AnAnswerOutsideTwoHundredsCarriesItsStatusAndIsNotRetried) {
  for (const unsigned status : {302u, 401u, 429u, 500u, 503u}) {
    SCOPED_TRACE(status);
    const std::size_t before = server().seen().size();
    // A good answer waits behind the refusal. A retry, or a redirect followed on 302, would pick
    // it up and turn the expected error into "<ok>".
    server().script({http_reply(status, {{"Location", "/speech/elsewhere"}, {"Content-Type", "audio/pcm"}}, "nope"),
                     http_reply(200, {{"Content-Type", "audio/pcm"}}, pcm_of(2))});
    // The message is built from the provider and the status; the body text "nope" must not show up
    // in it.
    EXPECT_EQ(message_of(speak(Provider::Grok)),
              "Grok narration returned HTTP " + std::to_string(status) +
                  ". Check Settings \u2192 Voice and API quota. No automatic retry was made.");
    EXPECT_EQ(server().seen().size(), before + 1);
    server().script({});
  }
}

TEST_F(SpeechExchange, OnlyRawPcmTypesAreTakenFromTheRawServices) {
  struct Case {
    Provider provider;
    std::optional<std::string> type;
    bool accepted;
  };
  // Type names match without regard to case and parameters after the semicolon are ignored, as the
  // first row shows. The generic octet-stream type is taken from OpenAI but not from Grok, so the
  // rule depends on the provider.
  const std::vector<Case> cases = {
      {Provider::Grok, "audio/PCM; rate=24000", true},
      {Provider::Grok, "application/octet-stream", false},
      {Provider::OpenAI, "application/octet-stream", true},
      {Provider::OpenAI, "audio/mpeg", false},
      {Provider::Grok, "audio/wav", false},
      {Provider::OpenAI, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type.value_or("<none>"));
    Headers headers;
    // Without a type the header is left out altogether, which is a different case from sending it
    // with an unsupported value.
    if (c.type) headers.emplace_back("Content-Type", *c.type);
    server().script({http_reply(200, headers, pcm_of(10))});
    const auto got = speak(c.provider);
    EXPECT_EQ(message_of(got), c.accepted ? std::string("<ok>")
                                          : std::string(display_name(c.provider)) +
                                                " returned an unsupported audio format.");
  }
}

TEST_F(SpeechExchange, ABodyOneByteOverItsLimitIsRefusedBeforeDecoding) {
  const std::size_t limit = response_body_limit(Provider::Grok);
  // 28,800,000 bytes equal 600 seconds of 24,000 two-byte samples. Base64 makes 38,400,000 of
  // them, and Gemini's limit is that plus 1,048,576, which leaves room for the JSON around the
  // audio.
  ASSERT_EQ(limit, 28'800'000u);
  ASSERT_EQ(response_body_limit(Provider::Gemini), 39'448'576u);
  server().script({http_reply(200, {{"Content-Type", "audio/pcm"}}, pcm_of(limit))});
  const auto whole = speak(Provider::Grok);
  ASSERT_TRUE(whole.ok()) << whole.error().message;
  EXPECT_EQ(whole.value().size(), limit);
  // One byte more than the body just accepted, so the two calls fix the limit as inclusive.
  server().script({http_reply(200, {{"Content-Type", "audio/pcm"}}, pcm_of(limit + 1))});
  EXPECT_EQ(message_of(speak(Provider::Grok)), "Narration response is too large.");
}

TEST_F(SpeechExchange, NoAnswerIsAConnectFailureAndABrokenBodyADownloadFailure) {
  // A connection dropped without an answer gives the same message as a host that cannot be
  // reached.
  server().script({kDropConnection});
  EXPECT_EQ(message_of(speak(Provider::Gemini)), "Gemini: narration could not connect. No automatic retry was made.");

  // The head promises 100 bytes and the connection closes after 10.
  server().script({http_reply(200, {{"Content-Type", "audio/pcm"}, {"Content-Length", "100"}}, pcm_of(10))});
  EXPECT_EQ(message_of(speak(Provider::OpenAI)), "Narration download failed. No automatic retry was made.");

  // Nothing listens there any more.
  const auto closed = [] {
    // The server lives just as long as this lambda. Its address is copied out before it is
    // destroyed, which leaves a well-formed URL with no listener behind it.
    FakeCloud gone(pki().server());
    return gone.url("/speech");
  }();
  hosts_.xai = closed;
  EXPECT_EQ(message_of(speak(Provider::Grok)), "Grok: narration could not connect. No automatic retry was made.");
}

TEST_F(SpeechExchange, AServiceSilentPastTheRequestLimitCannotConnect) {
  server().script({kNeverAnswer});
  // The 300 milliseconds are far below the 30 seconds speak() waits for the task, so it is the
  // request limit that ends this call and not the guard of the test.
  EXPECT_EQ(message_of(speak(Provider::OpenAI, std::chrono::milliseconds(300))),
            "OpenAI: narration could not connect. No automatic retry was made.");
}

TEST_F(SpeechExchange, ACancelEndsTheWaitAndASetFlagSendsNothing) {
  server().script({kNeverAnswer});
  const std::size_t before = server().seen().size();
  std::thread canceller([&] {
    // Set only once the request is on the wire, so the wait is what ends.
    if (server().wait_for_requests(before + 1, std::chrono::milliseconds(10'000))) cancel_->store(true);
  });
  const auto got = speak(Provider::Gemini);
  // The join comes before the first ASSERT because a failed ASSERT returns at once, and destroying
  // a thread that is still joinable ends the whole program.
  canceller.join();
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().code, NativeError::cancelled().code);
  EXPECT_EQ(server().seen().size(), before + 1);

  // The flag is still set from the first half. A good answer is ready, so a request sent in spite
  // of the flag would succeed and raise the count checked below.
  server().script({http_reply(200, {{"Content-Type", "audio/pcm"}}, pcm_of(2))});
  const auto again = speak(Provider::Grok);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, NativeError::cancelled().code);
  EXPECT_EQ(server().seen().size(), before + 1);
}

}  // namespace
}  // namespace velmar
