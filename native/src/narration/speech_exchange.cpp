/*
 * Builds the provider's request, waits for the answer and turns it into PCM or one error. Outcomes
 * are judged in a fixed order: cancellation, transport failure, status and audio type, then the
 * body. check_head serves both a complete answer and one that broke off, so a refusal by the
 * service reads the same whether or not its body arrived.
 */
#include "narration/speech_exchange.hpp"

#include <optional>
#include <utility>

#include "support/cancel_watch.hpp"
#include "support/coroutine_frames.hpp"

namespace velmar::narration {
namespace {

// Base64 spends four characters on three bytes, so 28'800'000 bytes of PCM become 38'400'000; the
// rest is 1 MiB for the surrounding document.
constexpr std::uint64_t kGeminiBodyLimit = 38'400'000 + 1'048'576;
constexpr std::uint64_t kPcmBodyLimit = 28'800'000;

NativeError could_not_connect(Provider provider) {
  return NativeError::invalid(std::string(display_name(provider)) +
                              ": narration could not connect. No automatic retry was made.");
}

NativeError bad_status(Provider provider, unsigned status) {
  return NativeError::invalid(std::string(display_name(provider)) + " narration returned HTTP " +
                              std::to_string(status) +
                              ". Check Settings \u2192 Voice and API quota. No automatic retry was made.");
}

// An empty value passes here and is left to is_provider_pcm.
bool visible_ascii_or_tab(std::string_view text) {
  for (const unsigned char c : text) {
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  }
  return true;
}

// The status and, for the raw-PCM services, the audio type: both are
// judged on the head alone, before anything of the body counts.
Result<Ok, NativeError> check_head(Provider provider, const HttpResponse& head) {
  if (head.status < 200 || head.status > 299) return fail(bad_status(provider, head.status));
  // Gemini's audio sits inside a document, so the type of the answer is not judged here; the body
  // goes to decode_provider_audio as it is.
  if (provider == Provider::Gemini) return Ok{};
  const std::string* type = head.header("Content-Type");
  if (type == nullptr || !visible_ascii_or_tab(*type) || !is_provider_pcm(provider, *type)) {
    return fail(NativeError::invalid(std::string(display_name(provider)) + " returned an unsupported audio format."));
  }
  return Ok{};
}

NativeError exchange_error(Provider provider, const HttpError& error) {
  // Nothing came back: the request was never answered.
  if (!error.head) return could_not_connect(provider);
  // A bad head outranks the transport failure: a 429 whose body broke off is reported as HTTP 429,
  // and the size and download messages appear only after an acceptable head.
  if (auto head = check_head(provider, *error.head); !head.ok()) return head.error();
  if (error.kind == HttpErrorKind::body_too_large) return NativeError::invalid("Narration response is too large.");
  return NativeError::invalid("Narration download failed. No automatic retry was made.");
}

}  // namespace

std::uint64_t response_body_limit(Provider provider) {
  return provider == Provider::Gemini ? kGeminiBodyLimit : kPcmBodyLimit;
}

// `piece` is held by reference like `input`, and the body is built when the coroutine first runs,
// not when it is called, so it too must still be alive then.
boost::asio::awaitable<Result<std::string, NativeError>> speak_piece(SpeechCall call, const NarrationInput& input,
                                                                     const Section& piece) {
  HttpRequest request = provider_request(*call.hosts, call.provider, call.key);
  // The replace handler turns invalid UTF-8 into U+FFFD, where the default handler would throw; -1
  // keeps the text on one line.
  request.body = request_body(input, piece).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  request.response_body_limit = response_body_limit(call.provider);
  request.overall_timeout = call.limit;
  auto exchange = call.client->request(std::move(request));
  auto watched = unless_cancelled(std::move(exchange), call.cancel);
  std::optional<Result<HttpResponse, HttpError>> answer = co_await std::move(watched);
  // The flag is read once more because it may have been set just as the answer came in; such an
  // answer is dropped.
  if (!answer || call.cancel->load()) co_return fail(NativeError::cancelled());
  if (!answer->ok()) co_return fail(exchange_error(call.provider, answer->error()));
  HttpResponse response = std::move(*answer).value();
  if (auto head = check_head(call.provider, response); !head.ok()) co_return fail(head.error());
  co_return decode_provider_audio(call.provider, std::move(response.body));
}

}  // namespace velmar::narration
