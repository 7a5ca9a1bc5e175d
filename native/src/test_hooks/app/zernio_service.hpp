#pragma once
// Loopback posting services for the end-to-end tests: when
// VELMAR_TEST_ZERNIO_BASE (or VELMAR_TEST_SKOOL_BASE) names an https base
// address and VELMAR_TEST_ZERNIO_CA (or VELMAR_TEST_SKOOL_CA) a PEM file of
// the CA that signed its certificate, the app trusts that CA and sends that
// service's proxied requests there.
namespace velmar::test_hooks {

void install_zernio_service_from_environment();
void install_skool_service_from_environment();

}  // namespace velmar::test_hooks
