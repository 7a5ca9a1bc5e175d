#include "platform/eds_session.hpp"

namespace velmar::eds {

Ref<ESourceRegistry> open_registry() {
  GError* error = nullptr;
  ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
  if (error) g_error_free(error);
  return Ref<ESourceRegistry>(registry);
}

bridge::AccessState access_state(bridge::PersonalService service) {
  if (!open_registry()) return bridge::AccessState::Restricted;
  auto consent = bridge::service_consent();
  return consent ? consent->state(service) : bridge::AccessState::NotDetermined;
}

bool request_access(bridge::PersonalService service) {
  if (!open_registry()) return false;
  auto consent = bridge::service_consent();
  return consent && consent->request(service);
}

std::string take_message(GError* error, const char* fallback) {
  std::string message = error && error->message && *error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return message;
}

}  // namespace velmar::eds
