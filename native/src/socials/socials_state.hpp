#pragma once
// The posting service as the commands reach it: the key store, the API's
// base address and the process's API client. Registered once at start-up.
#include <functional>
#include <memory>
#include <string>

#include "socials/api_key.hpp"
#include "socials/media_urls.hpp"
#include "support/http_client.hpp"

namespace velmar::socials {

struct SocialsState {
  std::shared_ptr<ApiKeyStore> keys;
  std::string base_url;
  // The API client, asked for only when a call reaches it (it is built on
  // first use); null when it could not be built.
  std::function<const HttpClient*()> client;
  // Where presigned uploads may go and public media may live.
  DocumentedHosts media_hosts;
  // The upload client, built on the first upload that needs it (null when it cannot be).
  std::function<const HttpClient*()> upload_client;
};

}  // namespace velmar::socials
