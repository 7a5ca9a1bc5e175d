#pragma once
// One request to a speech service for one piece of a section, from sending
// it to the decoded PCM of its answer. The exchange is awaited under the
// job's cancel flag, read at least every 100 ms, and a set flag drops the
// request. Each answer body is capped by its provider's limit while it
// arrives; nothing is retried, and every failure is one fixed sentence
// (the transport's own text never reaches the user).
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "narration/provider_wire.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::narration {

// From sending a request to the end of its body.
inline constexpr std::chrono::milliseconds kSpeechRequestLimit{180'000};

// The longest answer body of each provider: ten minutes of Base64 and room
// for the document around it for Gemini, ten minutes of PCM otherwise.
std::uint64_t response_body_limit(Provider provider);

struct SpeechCall {
  const HttpClient* client = nullptr;  // the job's client, redirects not followed
  const ProviderHosts* hosts = nullptr;
  Provider provider = Provider::Gemini;
  std::string_view key;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::chrono::milliseconds limit = kSpeechRequestLimit;
};

// Sends `piece` of `input` once and answers its PCM. The call's client,
// hosts, key and input must outlive the awaited call.
boost::asio::awaitable<Result<std::string, NativeError>> speak_piece(SpeechCall call, const NarrationInput& input,
                                                                     const Section& piece);

}  // namespace velmar::narration
