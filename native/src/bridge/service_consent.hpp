#pragma once
// Calendars and contacts are the user's personal data, and the desktop has
// no per-application gate for them: the application asks the user itself
// and keeps the answer. The bridge entries read and ask through the one
// consent installed at start; without one nothing is determined and every
// request is refused.
#include <memory>

#include "bridge/bridge_text.hpp"

namespace velmar::bridge {

enum class PersonalService { Calendar, Contacts };

class ServiceConsent {
 public:
  virtual ~ServiceConsent() = default;
  // NotDetermined, Denied or Authorized.
  virtual AccessState state(PersonalService service) = 0;
  // Asks the user when nothing is determined yet, waiting a bounded time;
  // true when access is granted. Never called on the main thread.
  virtual bool request(PersonalService service) = 0;
};

void install_service_consent(std::shared_ptr<ServiceConsent> consent);
std::shared_ptr<ServiceConsent> service_consent();

}  // namespace velmar::bridge
