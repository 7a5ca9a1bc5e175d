#pragma once
// The Zernio and Skool addresses the test hooks may point the app at, so
// the end-to-end tests reach loopback services. The product leaves them
// empty and talks to the configured addresses.
#include <string>

namespace velmar::app {

extern constinit const std::string* zernio_base_for_tests;
extern constinit const std::string* skool_base_for_tests;

}  // namespace velmar::app
