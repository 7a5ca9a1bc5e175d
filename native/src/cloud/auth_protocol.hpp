#pragma once
// Whether the account protocol is configured, and the random request ids
// its flows carry. This build carries no account-protocol configuration:
// every configured check answers "unavailable", whatever is stored.
#include <memory>
#include <string>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::cloud {

// The client a re-authentication would use; it holds nothing in this build.
class ReauthenticationClient {
 public:
  // Also the company directory client's check.
  static Result<std::shared_ptr<const ReauthenticationClient>, NativeError> configured();
};

// The same check for the account protocol as a whole (also the session,
// identity and mailbox clients' check).
Result<Ok, NativeError> ensure_auth_protocol_ready();

// A fresh lower-case version 4 UUID text from /dev/urandom; "unavailable"
// when it cannot be read. The random bytes are wiped on every path.
Result<std::string, NativeError> random_request_id();

}  // namespace velmar::cloud
