#pragma once
// Signing out: every per-account state is reset and the signed-in lifetime
// ends at once; the stored credential is then cleared by the account jobs'
// cleanup worker, and the service is told the session ended when a session
// client and a usable lease allow it. Works the same with the service
// unreachable: only the clearing decides the answer.
#include <boost/asio/awaitable.hpp>

#include <memory>

#include "cloud/auth_jobs.hpp"
#include "cloud_account/cloud_state.hpp"

namespace velmar::cloud {

// Ends the lifetime and submits the cleanup under the generation after it.
Result<auth_jobs::AccountJob<Ok>, NativeError> sign_out_with(CloudState& cloud,
                                                            std::shared_ptr<SessionLogout> client);

// The whole sign-out, from any web view.
boost::asio::awaitable<Result<Ok, NativeError>> cloud_sign_out(CloudState& cloud);

}  // namespace velmar::cloud
