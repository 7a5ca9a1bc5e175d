#include "test_hooks/app/zernio_service.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/socials_test_seam.hpp"
#include "support/tls.hpp"

namespace velmar::test_hooks {

void install_zernio_service_from_environment() {
  const char* base = std::getenv("VELMAR_TEST_ZERNIO_BASE");
  const char* ca = std::getenv("VELMAR_TEST_ZERNIO_CA");
  if (!base || !*base || !ca || !*ca) return;
  std::stringstream pem;
  pem << std::ifstream(ca).rdbuf();
  if (auto added = tls::add_test_anchor_pem(pem.str()); !added) {
    std::fprintf(stderr, "Velmar: the test Zernio service is off: %s\n", added.error().c_str());
    return;
  }
  // Lives for the process: setup reads it once, after the hooks are installed.
  static const std::string address(base);
  app::zernio_base_for_tests = &address;
}

}  // namespace velmar::test_hooks
