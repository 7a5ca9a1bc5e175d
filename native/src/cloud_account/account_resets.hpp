#pragma once
// Resetting every per-account state when the user signs out or the page
// that showed the account goes away. The states the cloud account does not
// own (company mailbox and account, device and document setup, the chat
// port, session actions, linked identities) are reached through one
// interface, so the order of the resets is fixed here and nowhere else.
#include <memory>

namespace velmar {
class StateRegistry;
}

namespace velmar::cloud {

class CloudState;

class AccountResets {
 public:
  virtual ~AccountResets() = default;
  // Each takes only its own state's lock and cannot fail.
  virtual void company_mailbox() = 0;
  virtual void company_account() = 0;
  virtual void device_setup() = 0;
  virtual void document_setup() = 0;
  virtual void chat_port() = 0;
  virtual void session_actions() = 0;
  virtual void identities() = 0;
};

// The resets this build has: the cloud state's own session actions and
// linked identities (the others do not exist yet). Held by `cloud`.
std::shared_ptr<AccountResets> cloud_account_states(CloudState& cloud);

// The states a sign-out resets before it ends the lifetime.
void reset_for_sign_out(CloudState& cloud);

// The window "main" starts loading a page: the first load after start
// leaves everything alone, every later one resets and ends the lifetime.
void account_renderer_loading(StateRegistry& states);
// The interface went away (exit, its web process ended): reset and end the
// lifetime unconditionally.
void account_renderer_unavailable(StateRegistry& states);

}  // namespace velmar::cloud
