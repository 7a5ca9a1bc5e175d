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
  // The service stores uploads on its own loopback address and port: the
  // address's last labels stand in for the storage domain.
  const std::string_view rest = std::string_view(address).substr(std::string_view(address).find("//") + 2);
  const auto colon = rest.find(':');
  const auto slash = rest.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || colon > slash) return;
  const std::string host(rest.substr(0, colon));
  const auto dot = host.find('.');
  if (dot == std::string::npos) return;
  static const socials::DocumentedHosts hosts{host.substr(dot), host,
                                              static_cast<std::uint16_t>(std::stoi(std::string(rest.substr(colon + 1, slash - colon - 1))))};
  app::zernio_hosts_for_tests = &hosts;
}

}  // namespace velmar::test_hooks
