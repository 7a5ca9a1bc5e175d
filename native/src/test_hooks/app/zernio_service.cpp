#include "test_hooks/app/zernio_service.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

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

// The service stores uploads on its own loopback address and port: the
// address's last labels stand in for the storage domain.
const socials::DocumentedHosts* loopback_hosts(const std::string& address) {
  const std::string_view rest = std::string_view(address).substr(std::string_view(address).find("//") + 2);
  const auto colon = rest.find(':');
  const auto slash = rest.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || colon > slash) return nullptr;
  const std::string host(rest.substr(0, colon));
  const auto dot = host.find('.');
  if (dot == std::string::npos) return nullptr;
  return new const socials::DocumentedHosts{
      host.substr(dot), host, static_cast<std::uint16_t>(std::stoi(std::string(rest.substr(colon + 1, slash - colon - 1))))};
}

}  // namespace

void install_zernio_service_from_environment() {
  const auto* base = loopback_base("VELMAR_TEST_ZERNIO_BASE", "VELMAR_TEST_ZERNIO_CA", "Zernio");
  if (!base) return;
  app::zernio_base_for_tests = base;
  app::zernio_hosts_for_tests = loopback_hosts(*base);
}

void install_skool_service_from_environment() {
  if (const auto* base = loopback_base("VELMAR_TEST_SKOOL_BASE", "VELMAR_TEST_SKOOL_CA", "Skool")) app::skool_base_for_tests = base;
}

}  // namespace velmar::test_hooks
