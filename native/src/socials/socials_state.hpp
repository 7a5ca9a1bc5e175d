#pragma once
// The posting service as the commands reach it: the key store, the API's
// base address and the process's API client. Registered once at start-up.
#include <memory>
#include <string>

#include "socials/api_key.hpp"
#include "support/http_client.hpp"

namespace velmar::socials {

struct SocialsState {
  std::shared_ptr<ApiKeyStore> keys;
  std::string base_url;
  const HttpClient* http = nullptr;  // null when the client could not be built
};

}  // namespace velmar::socials
