#pragma once
// The Zernio and Skool addresses the test hooks may point the app at, so
// the end-to-end tests reach loopback services. The product leaves them
// empty and talks to the configured addresses.
#include <string>

#include "socials/media_urls.hpp"

namespace velmar::app {

extern constinit const std::string* zernio_base_for_tests;
extern constinit const std::string* skool_base_for_tests;
// The storage and media hosts that loopback service hands out in its presign answers.
extern constinit const socials::DocumentedHosts* zernio_hosts_for_tests;

}  // namespace velmar::app
