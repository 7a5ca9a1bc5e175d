/*
 * Chooses the hosts and client builder for narration jobs: a registered set is used as it is,
 * otherwise default hosts with a TLS client whose overall timeout is kSpeechRequestLimit.
 */
#include "narration_jobs/speech_services.hpp"

#include "narration/speech_exchange.hpp"

namespace velmar::narration {

std::shared_ptr<const SpeechServices> speech_services(const StateRegistry& states) {
  if (auto registered = states.try_get<SpeechServices>()) return registered;
  auto services = std::make_shared<SpeechServices>();
  services->build_client = [] { return tls::http_client_builder().overall_timeout(kSpeechRequestLimit).build(); };
  return services;
}

}  // namespace velmar::narration
