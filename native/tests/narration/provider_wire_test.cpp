// The speech services' wire: exact bodies byte for byte, the address and
// key header of each request, which Content-Types are raw PCM, and every
// way a body becomes PCM or one fixed refusal.
#include <gtest/gtest.h>

#include "narration/provider_wire.hpp"
#include "support/base64.hpp"

namespace velmar {
namespace {

using namespace narration;

// Title and language are the same for each case, and the last member stays empty because
// request_body takes its section as a separate argument.
NarrationInput input(Provider provider, std::string model, std::string voice, std::string style) {
  return NarrationInput{provider, "Tour", std::move(model), std::move(voice), "en", std::move(style), {}};
}

TEST(ProviderWire, BodiesAreCompactWithSortedKeys) {
  // Neither the heading "Intro" nor the title "Tour" occurs in an expected body: just the
  // section's text is sent to be spoken.
  const Section piece{"Intro", "Hello there."};
  // The style travels differently for each service. Gemini gets it as an annotation, even when
  // empty; Grok gets it as tags around the text, with none for "natural"; OpenAI gets it after the
  // language in the instructions, so an empty style leaves a trailing space. Grok's body carries
  // no model name.
  const struct {
    const char* name;
    NarrationInput input;
    const char* body;
  } cases[] = {
      {"gemini, empty style still sent", input(Provider::Gemini, "gemini-3.8-flash-tts", "Kore", ""),
       R"({"generation_config":{"speech_config":[{"language":"en","voice":"Kore"}]},"input":[{"content":[{"annotations":[{"style":"","type":"speech_metadata"}],"text":"Hello there.","type":"text"}],"type":"user_input"}],"model":"gemini-3.8-flash-tts","response_format":{"mime_type":"audio/l16","sample_rate":24000,"type":"audio"},"store":false})"},
      {"grok natural", input(Provider::Grok, "grok-tts", "eve", "natural"),
       R"({"language":"en","output_format":{"codec":"pcm","sample_rate":24000},"text":"Hello there.","voice_id":"eve","with_timestamps":false})"},
      {"grok slow", input(Provider::Grok, "grok-tts", "eve", "slow"),
       R"({"language":"en","output_format":{"codec":"pcm","sample_rate":24000},"text":"<slow>Hello there.</slow>","voice_id":"eve","with_timestamps":false})"},
      {"openai", input(Provider::OpenAI, "gpt-4o-mini-tts", "marin", "calm"),
       R"({"input":"Hello there.","instructions":"Speak in language en. calm","model":"gpt-4o-mini-tts","response_format":"pcm","stream_format":"audio","voice":"marin"})"},
      {"openai, empty style", input(Provider::OpenAI, "gpt-4o-mini-tts", "marin", ""),
       R"({"input":"Hello there.","instructions":"Speak in language en. ","model":"gpt-4o-mini-tts","response_format":"pcm","stream_format":"audio","voice":"marin"})"},
  };
  // Compares the dumped text rather than parsed JSON, so key order and spacing count as well.
  for (const auto& c : cases) EXPECT_EQ(request_body(c.input, piece).dump(), c.body) << c.name;
}

TEST(ProviderWire, EachRequestGoesToItsPathWithItsKeyHeader) {
  // Three different hosts, so a request sent to the wrong service shows in its URL.
  ProviderHosts hosts{"https://g.test", "https://x.test", "https://o.test"};
  const struct {
    Provider provider;
    const char* url;
    const char* header;
    const char* value;
  } cases[] = {
      {Provider::Gemini, "https://g.test/v1beta/interactions", "x-goog-api-key", "k_123"},
      {Provider::Grok, "https://x.test/v1/tts", "Authorization", "Bearer k_123"},
      {Provider::OpenAI, "https://o.test/v1/audio/speech", "Authorization", "Bearer k_123"},
  };
  for (const auto& c : cases) {
    const HttpRequest request = provider_request(hosts, c.provider, "k_123");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, c.url);
    // The key header comes first and the content type second. The count must hold before the two
    // are indexed.
    ASSERT_EQ(request.headers.size(), 2u);
    EXPECT_EQ(request.headers[0].name, c.header);
    EXPECT_EQ(request.headers[0].value, c.value);
    EXPECT_EQ(request.headers[1].value, "application/json");
  }
}

TEST(ProviderWire, RawPcmContentTypes) {
  // Letter case, outer spaces and whatever follows a semicolon do not matter, but the type itself
  // must match whole: "audio/pcmx" is refused although it begins with "audio/pcm". The generic
  // octet-stream type counts as PCM for OpenAI and not for Grok.
  const struct {
    const char* type;
    bool grok;
    bool openai;
  } cases[] = {
      {"audio/pcm", true, true},          {"Audio/PCM; rate=24000", true, true},
      {"  audio/pcm ;codec=x", true, true}, {"application/octet-stream", false, true},
      {"APPLICATION/Octet-Stream", false, true}, {"audio/mpeg", false, false},
      {"audio/wav", false, false},        {"audio/opus", false, false},
      {"audio/pcmx", false, false},       {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_provider_pcm(Provider::Grok, c.type), c.grok) << c.type;
    EXPECT_EQ(is_provider_pcm(Provider::OpenAI, c.type), c.openai) << c.type;
  }
}

// One Gemini audio item holding the given bytes as Base64. A case can pass another mime type to
// have the item refused.
std::string audio_item(std::string_view pcm, const char* mime = "audio/l16") {
  return R"({"type":"audio","mime_type":")" + std::string(mime) + R"(","data":")" + encode_base64(pcm) + R"("})";
}

TEST(ProviderWire, GeminiDocumentsBecomePcmOrOneRefusal) {
  // Taken from wav itself, so the expected refusals follow its wording instead of repeating it.
  const std::string pcm_rule = wav("").error().text();
  // The "zz" audio sits in a thought step and must not be heard. From the model_output step the
  // text item is skipped and "ab" and "cd" are joined in order, which gives "abcd".
  const std::string two_items = R"({"status":"completed","steps":[{"type":"thought","content":[)" + audio_item("zz") +
                                R"(]},{"type":"model_output","content":[{"type":"text","text":"hi"},)" +
                                audio_item("ab") + "," + audio_item("cd") + "]}]}";
  // Each row fails at a different point. A document without a completed status is refused whatever
  // else it holds; a completed one without steps yields empty PCM and falls under the wav rule.
  // The mime type is matched by case here, so "audio/L16" is refused. "YWJ" has three characters
  // where Base64 needs groups of four, and "abc" is three bytes, which is not a whole number of
  // 16-bit samples.
  const struct {
    const char* name;
    std::string body;
    std::string result;  // PCM, or the refusal's text
    bool ok;
  } cases[] = {
      {"two items joined, other steps and items skipped", two_items, "abcd", true},
      {"not JSON", "{", "Gemini returned an invalid narration response.", false},
      {"no status", R"({"steps":[]})", "Gemini did not complete the narration. Retry only when requested.", false},
      {"other status", R"({"status":"in_progress"})",
       "Gemini did not complete the narration. Retry only when requested.", false},
      {"completed, no steps", R"({"status":"completed"})", pcm_rule, false},
      {"media type in other case",
       R"({"status":"completed","steps":[{"type":"model_output","content":[)" + audio_item("ab", "audio/L16") + "]}]}",
       "Gemini returned an unsupported audio format.", false},
      {"no data", R"({"status":"completed","steps":[{"type":"model_output","content":[{"type":"audio","mime_type":"audio/l16"}]}]})",
       "Gemini returned no audio data.", false},
      {"bad Base64", R"({"status":"completed","steps":[{"type":"model_output","content":[{"type":"audio","mime_type":"audio/l16","data":"YWJ"}]}]})",
       "Gemini returned invalid audio data.", false},
      {"odd PCM", R"({"status":"completed","steps":[{"type":"model_output","content":[)" + audio_item("abc") + "]}]}",
       wav("abc").error().text(), false},
  };
  for (const auto& c : cases) {
    auto pcm = decode_provider_audio(Provider::Gemini, c.body);
    if (c.ok) {
      ASSERT_TRUE(pcm.ok()) << c.name << ": " << pcm.error().text();
      EXPECT_EQ(*pcm, c.result) << c.name;
    } else {
      ASSERT_FALSE(pcm.ok()) << c.name;
      EXPECT_EQ(pcm.error().text(), c.result) << c.name;
      // Each refusal has the same code, so the cases differ by their text alone.
      EXPECT_EQ(pcm.error().code, NativeError::Code::InvalidArgument) << c.name;
    }
  }
}

TEST(ProviderWire, GeminiSizeBounds) {
  auto document = [](const std::string& data) {
    return R"({"status":"completed","steps":[{"type":"model_output","content":[{"type":"audio","mime_type":"audio/l16","data":")" +
           data + R"("}]}]})";
  };
  // Exactly the longest text decodes (ten minutes of audio); one more character is too large.
  const std::string longest = encode_base64(std::string(kMaxPcmBytes, '\x01'));
  // Ties the two limits together, since the checks below rely on this text being exactly the
  // longest allowed. Ten minutes at 48,000 bytes a second is 28,800,000 bytes, and Base64 writes
  // four characters for three bytes, so 38,400,000 characters.
  ASSERT_EQ(longest.size(), kMaxGeminiBase64);
  auto whole = decode_provider_audio(Provider::Gemini, document(longest));
  ASSERT_TRUE(whole.ok()) << whole.error().text();
  EXPECT_EQ(whole->size(), kMaxPcmBytes);
  // The extra character also breaks the groups of four, yet the answer is about size: the length
  // is checked before the text is decoded.
  EXPECT_EQ(decode_provider_audio(Provider::Gemini, document(longest + "A")).error().text(),
            "Generated narration is too large.");
  // Two items that together pass ten minutes.
  const std::string half = encode_base64(std::string(kMaxPcmBytes / 2 + 2, '\x01'));
  // Each item holds half the limit plus two bytes and would pass alone; joined they are four bytes
  // over. This catches a limit that is applied to single items and not to their sum.
  const std::string two = R"({"status":"completed","steps":[{"type":"model_output","content":[)" +
                          std::string(R"({"type":"audio","mime_type":"audio/l16","data":")") + half + R"("},)" +
                          R"({"type":"audio","mime_type":"audio/l16","data":")" + half + R"("}]}]})";
  // A different text from the one above: there a single item's Base64 was too long, here the
  // joined audio is.
  EXPECT_EQ(decode_provider_audio(Provider::Gemini, two).error().text(), "Generated narration exceeds ten minutes.");
}

TEST(ProviderWire, RawPcmBodiesPassThePcmRule) {
  for (Provider provider : {Provider::Grok, Provider::OpenAI}) {
    // An odd byte count is refused with the same text wav gives, so raw bodies follow the same
    // rule as Gemini's decoded audio.
    EXPECT_EQ(decode_provider_audio(provider, "abc").error().text(), wav("abc").error().text());
    EXPECT_FALSE(decode_provider_audio(provider, "").ok());
    auto longest = decode_provider_audio(provider, std::string(kMaxPcmBytes, '\x02'));
    ASSERT_TRUE(longest.ok());
    EXPECT_EQ(longest->size(), kMaxPcmBytes);
    // Two bytes more, not one, keeps the samples whole, so the length is the one thing left to
    // refuse.
    EXPECT_FALSE(decode_provider_audio(provider, std::string(kMaxPcmBytes + 2, '\x02')).ok());
  }
}

}  // namespace
}  // namespace velmar
