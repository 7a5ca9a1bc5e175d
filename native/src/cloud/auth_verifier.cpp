/*
 * Builds both errors through one helper, so they share the code CloudUnauthenticated and differ
 * only in message; a caller that branches on the code cannot tell them apart.
 */
#include "cloud/auth_verifier.hpp"

#include <string>
#include <utility>

namespace velmar::cloud::auth_verifier {

namespace {

NativeError unauthenticated(std::string message) {
  NativeError e{NativeError::Code::CloudUnauthenticated};
  e.message = std::move(message);
  return e;
}

}  // namespace

NativeError unavailable() { return unauthenticated("Account verification is unavailable. Try again later."); }

NativeError denied() { return unauthenticated("Velmar could not verify this account. Sign in again."); }

}  // namespace velmar::cloud::auth_verifier
