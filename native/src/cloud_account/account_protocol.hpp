#pragma once
// The account protocol's configuration: the account API's base address and
// the HTTP client its requests go through. This build carries none (see
// cloud/auth_protocol.hpp); only a test passes one into the cloud state.
#include <string>

#include "support/http_client.hpp"

namespace velmar::cloud {

struct AccountProtocol {
  // Routes extend its path, so it ends with "/".
  std::string api_base;
  const HttpClient* http = nullptr;
};

}  // namespace velmar::cloud
