#pragma once
// Where narration jobs send their requests and how each job builds its own
// HTTP client. The product uses the public services over the process's TLS
// configuration; a test registers a loopback service and its CA instead.
#include <functional>
#include <memory>

#include "narration/provider_wire.hpp"
#include "support/http_client.hpp"
#include "support/state_registry.hpp"

namespace velmar::narration {

struct SpeechServices {
  ProviderHosts hosts;
  // A fresh client for one job; redirects are never followed.
  std::function<Result<HttpClient, HttpError>()> build_client;
};

// The registered services, or the public ones with the shared TLS preset.
std::shared_ptr<const SpeechServices> speech_services(const StateRegistry& states);

}  // namespace velmar::narration
