#pragma once
// The process's cloud state: the stored credential (its keyring items, the
// load cache and the store over them), the token manager, the sign-in
// coordinator, the account screen's state, the resets of the other
// per-account states, and the client and service origin the proxy sends through.
// The shell builds it once; a test builds its own against a fake service.
#include <boost/asio/any_io_executor.hpp>

#include <memory>
#include <optional>
#include <string>

#include "cloud/auth_login.hpp"
#include "cloud/send_loop.hpp"
#include "cloud_account/account_protocol.hpp"
#include "cloud_account/identities.hpp"
#include "cloud_account/session_actions.hpp"
#include "cloud_account/account_controller.hpp"
#include "cloud_account/account_resets.hpp"
#include "cloud_account/session_logout.hpp"
#include "cloud_account/token_manager.hpp"
#include "cloud_session/credentials.hpp"

namespace velmar::cloud {

// The cloud API's one origin, without a trailing slash.
inline constexpr std::string_view kCloudApiBase = "https://api.velmar.app";

struct CloudStateParts {
  cloud::ConfigDirSource config_dir;
  std::shared_ptr<secret_items::SecretItems> secrets;
  boost::asio::any_io_executor tasks;     // the account-job worker runs here
  boost::asio::any_io_executor blocking;  // keyring, file and lock work
  const CloudClient* client = nullptr;
  std::string api_base = std::string(kCloudApiBase);
  cloud_session::LockWait lock_wait = {};
  // Only a test passes one: this build cannot obtain a session.
  std::shared_ptr<token::LeaseIssuer> issuer;
  // Only a test passes one: this build has no account protocol.
  std::optional<AccountProtocol> account_protocol;
  // Only a test passes one: this build has no configured session client.
  std::shared_ptr<SessionLogout> session_client;
  // A test passes a recorder; none gives this build's own resets.
  std::shared_ptr<AccountResets> resets;
};

class CloudState {
 public:
  explicit CloudState(CloudStateParts parts);
  CloudState(const CloudState&) = delete;
  CloudState& operator=(const CloudState&) = delete;

  cloud_session::CredentialStore& credentials() { return store_; }
  cloud_session::CredentialCache& credential_cache() { return cache_; }
  token::TokenManager& tokens() { return *tokens_; }
  const std::shared_ptr<token::TokenManager>& shared_tokens() const { return tokens_; }
  auth_login::LoginCoordinator& login() { return login_; }
  auth_ui::AccountController& account() { return account_; }
  AccountResets& resets() { return *resets_; }
  // The session client for the server logout, when the account protocol is
  // configured.
  const std::shared_ptr<SessionLogout>& session_client() const { return session_client_; }
  // The shared client is built on first use: its trust store takes tens of
  // milliseconds to read, which the window's start would wait for.
  const CloudClient& client() const { return client_ ? *client_ : cloud_client(); }
  const std::string& api_base() const { return api_base_; }
  const boost::asio::any_io_executor& blocking() const { return blocking_; }
  const std::optional<AccountProtocol>& account_protocol() const { return account_protocol_; }
  // The account screen's session action and identity change; sign-out and
  // the page hooks reset both with their `invalidate`.
  auth_action_ui::SessionActionController& session_actions() { return session_actions_; }
  auth_identity_ui::IdentityController& identities() { return identities_; }
  auth_identity::IdentityCoordinator& identity_coordinator() { return identity_coordinator_; }

 private:
  std::shared_ptr<secret_items::SecretItems> secrets_;
  cloud_session::CredentialCache cache_;
  cloud_session::CredentialStore store_;
  std::shared_ptr<token::TokenManager> tokens_;
  auth_login::LoginCoordinator login_;
  auth_ui::AccountController account_;
  std::shared_ptr<AccountResets> resets_;
  std::shared_ptr<SessionLogout> session_client_;
  const CloudClient* client_;  // null: the shared client
  std::string api_base_;
  boost::asio::any_io_executor blocking_;
  std::optional<AccountProtocol> account_protocol_;
  auth_action_ui::SessionActionController session_actions_;
  auth_identity_ui::IdentityController identities_;
  auth_identity::IdentityCoordinator identity_coordinator_;
};

}  // namespace velmar::cloud
