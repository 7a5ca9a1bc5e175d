/*
 * Holds the process's one consent object behind a mutex; readers get their own shared pointer, so
 * an object in use survives a later install replacing it.
 */
#include "bridge/service_consent.hpp"

#include <mutex>

namespace velmar::bridge {
namespace {

std::mutex consent_lock;
std::shared_ptr<ServiceConsent>& installed() {
  static std::shared_ptr<ServiceConsent> consent;
  return consent;
}

}  // namespace

void install_service_consent(std::shared_ptr<ServiceConsent> consent) {
  std::lock_guard lock(consent_lock);
  installed() = std::move(consent);
}

std::shared_ptr<ServiceConsent> service_consent() {
  std::lock_guard lock(consent_lock);
  return installed();
}

}  // namespace velmar::bridge
