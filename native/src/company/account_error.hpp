#pragma once
// The error every failed company check ends in: the account could not be
// verified, and only signing in again settles it.
#include "support/native_error.hpp"

namespace velmar::company {

NativeError sign_in_again();

}  // namespace velmar::company
