#pragma once
// The wire exchange with the speech services: where one request goes and
// how it is signed, the exact body each service is sent, which answers are
// usable audio, and how an answer's body becomes PCM samples. Every service
// is asked for 16-bit mono PCM at 24 kHz, which is kept exactly as it comes.
// Nothing here keeps state, retries or logs; the key travels only in its
// header, which the HTTP client checks before anything is sent.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "narration/validation.hpp"
#include "support/http_client.hpp"

namespace velmar::narration {

// The scheme and host of each service ("https://host", no path): the
// public ones in the product, a loopback fake under test.
struct ProviderHosts {
  std::string gemini = "https://generativelanguage.googleapis.com";
  std::string xai = "https://api.x.ai";
  std::string openai = "https://api.openai.com";
};

// The longest "data" text of a Gemini answer: ten minutes in Base64.
inline constexpr std::size_t kMaxGeminiBase64 = 38'400'000;

// A POST to the provider's speech path carrying `key` in its header; the
// body is left to the caller.
HttpRequest provider_request(const ProviderHosts& hosts, Provider provider, std::string_view key);

// The provider's body for one piece of section text (its title is not
// sent). A sorted-key object, so it dumps compactly in alphabetical order.
nlohmann::json request_body(const NarrationInput& input, const Section& piece);

// Whether a body of this Content-Type is raw PCM: "audio/pcm" in any letter
// case, parameters ignored, and for OpenAI also "application/octet-stream".
bool is_provider_pcm(Provider provider, std::string_view content_type);

// The PCM of a whole answer body: raw PCM for xAI and OpenAI, checked by the
// PCM rule; for Gemini the audio items of its interaction document joined in
// document order. Every failure is one fixed sentence; the parser's or the
// decoder's own text is dropped.
Result<std::string, NativeError> decode_provider_audio(Provider provider, std::string body);

}  // namespace velmar::narration
