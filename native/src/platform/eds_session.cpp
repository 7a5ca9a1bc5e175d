#include "platform/eds_session.hpp"

#include <mutex>

namespace velmar::eds {

Ref<ESourceRegistry> open_registry() {
  static std::mutex lock;
  static ESourceRegistry* shared = nullptr;
  std::lock_guard hold(lock);
  if (!shared) {
    GError* error = nullptr;
    shared = e_source_registry_new_sync(nullptr, &error);
    if (error) g_error_free(error);
    if (!shared) return nullptr;
  }
  return Ref<ESourceRegistry>(E_SOURCE_REGISTRY(g_object_ref(shared)));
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
