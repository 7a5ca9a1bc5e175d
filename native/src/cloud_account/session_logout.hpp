#pragma once
// What a sign-out needs of the session client: telling the service that the
// session of a lease has ended. The client bounds it by its own deadline;
// its outcome never changes the sign-out's.
#include <boost/asio/awaitable.hpp>

#include "cloud_account/token_manager.hpp"

namespace velmar::cloud {

class SessionLogout {
 public:
  virtual ~SessionLogout() = default;
  virtual boost::asio::awaitable<void> logout(token::LeaseHandle lease) = 0;
};

}  // namespace velmar::cloud
