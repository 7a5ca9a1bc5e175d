#pragma once
// The two errors every account-bound operation ends in when the account
// cannot be checked. Both are cloud_unauthenticated with a message only; the
// page tells them apart by their text.
#include "support/native_error.hpp"

namespace velmar::cloud::auth_verifier {

// The account check cannot run now (not configured, no result, transport).
NativeError unavailable();
// The signed-in lifetime ended, a lease expired, or the session was refused.
NativeError denied();

}  // namespace velmar::cloud::auth_verifier
