/*
 * Builds the one error, code and message, that failed account checks share.
 */
#include "company/account_error.hpp"

namespace velmar::company {

NativeError sign_in_again() {
  NativeError e{NativeError::Code::CloudUnauthenticated};
  e.message = "Velmar could not verify this account. Sign in again.";
  return e;
}

}  // namespace velmar::company
