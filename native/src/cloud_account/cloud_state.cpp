/*
 * Assembles the cloud state from its parts, in the order the members are declared.
 */
#include "cloud_account/cloud_state.hpp"

namespace velmar::cloud {

// `secrets_` and `cache_` must be declared before `store_`, which is built over both.
// `cloud_account_states` may only keep the reference it gets, since later members do not exist
// yet.
CloudState::CloudState(CloudStateParts parts)
    : secrets_(std::move(parts.secrets)),
      store_(std::move(parts.config_dir), *secrets_, cache_, std::move(parts.lock_wait)),
      tokens_(std::make_shared<token::TokenManager>(std::move(parts.tasks), std::move(parts.issuer))),
      resets_(parts.resets ? std::move(parts.resets) : cloud_account_states(*this)),
      session_client_(std::move(parts.session_client)),
      client_(parts.client),
      api_base_(std::move(parts.api_base)),
      blocking_(std::move(parts.blocking)),
      account_protocol_(std::move(parts.account_protocol)) {}

}  // namespace velmar::cloud
