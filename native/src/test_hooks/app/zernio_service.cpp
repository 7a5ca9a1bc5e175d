#include "test_hooks/app/zernio_service.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/socials_test_seam.hpp"
#include "support/tls.hpp"

namespace velmar::test_hooks {
namespace {

// The base address when both variables are set and the CA is trusted; null otherwise.
const std::string* loopback_base(const char* base_variable, const char* ca_variable, const char* service) {
  const char* base = std::getenv(base_variable);
  const char* ca = std::getenv(ca_variable);
  if (!base || !*base || !ca || !*ca) return nullptr;
  std::stringstream pem;
  pem << std::ifstream(ca).rdbuf();
  if (auto added = tls::add_test_anchor_pem(pem.str()); !added) {
    std::fprintf(stderr, "Velmar: the test %s service is off: %s\n", service, added.error().c_str());
    return nullptr;
  }
  // Lives for the process: setup reads it once, after the hooks are installed.
  return new const std::string(base);
}

}  // namespace

void install_zernio_service_from_environment() {
  if (const auto* base = loopback_base("VELMAR_TEST_ZERNIO_BASE", "VELMAR_TEST_ZERNIO_CA", "Zernio")) app::zernio_base_for_tests = base;
}

void install_skool_service_from_environment() {
  if (const auto* base = loopback_base("VELMAR_TEST_SKOOL_BASE", "VELMAR_TEST_SKOOL_CA", "Skool")) app::skool_base_for_tests = base;
}

}  // namespace velmar::test_hooks
