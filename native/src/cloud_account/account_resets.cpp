/*
 * Clears the per-account states for a sign-out and for the two page events. The three paths run
 * the same two reset groups, reset the account screen and cancel the login. The page paths also
 * lock the token manager as their last step, while the sign-out path leaves that to its caller.
 */
#include "cloud_account/account_resets.hpp"

#include "cloud_account/cloud_state.hpp"
#include "support/state_registry.hpp"

namespace velmar::cloud {

namespace {

void reset_company_and_chat(AccountResets& resets) {
  resets.company_mailbox();
  resets.company_account();
  resets.device_setup();
  resets.document_setup();
  resets.chat_port();
}

void reset_sessions_and_identities(AccountResets& resets) {
  resets.session_actions();
  resets.identities();
}

// The session actions and linked identities live in the cloud state; the
// company, device, document and chat states do not exist in this build yet.
class CloudAccountStates final : public AccountResets {
 public:
  explicit CloudAccountStates(CloudState& cloud) : cloud_(cloud) {}
  void company_mailbox() override {}
  void company_account() override {}
  void device_setup() override {}
  void document_setup() override {}
  void chat_port() override {}
  void session_actions() override { cloud_.session_actions().invalidate(); }
  void identities() override { cloud_.identities().invalidate(); }

 private:
  // A plain reference, because the cloud state owns this object; a shared pointer back to it would
  // keep both alive forever.
  CloudState& cloud_;
};

}  // namespace

std::shared_ptr<AccountResets> cloud_account_states(CloudState& cloud) {
  return std::make_shared<CloudAccountStates>(cloud);
}

void reset_for_sign_out(CloudState& cloud) {
  auto& resets = cloud.resets();
  reset_company_and_chat(resets);
  reset_sessions_and_identities(resets);
  cloud.account().invalidate();
  cloud.login().cancel();
}

void account_renderer_loading(StateRegistry& states) {
  auto cloud = states.try_get<CloudState>();
  // When `renderer_loading` answers true it has already reset the account screen, so `invalidate`
  // is not called again below.
  if (!cloud || !cloud->account().renderer_loading()) return;
  auto& resets = cloud->resets();
  reset_company_and_chat(resets);
  reset_sessions_and_identities(resets);
  cloud->login().cancel();
  cloud->tokens().lock_auth();
}

void account_renderer_unavailable(StateRegistry& states) {
  auto cloud = states.try_get<CloudState>();
  if (!cloud) return;
  auto& resets = cloud->resets();
  reset_company_and_chat(resets);
  // This also ends the first-load exemption, so the next page load runs the full reset again.
  cloud->account().invalidate();
  reset_sessions_and_identities(resets);
  cloud->login().cancel();
  cloud->tokens().lock_auth();
}

}  // namespace velmar::cloud
