#pragma once
// A loopback Zernio service for the end-to-end tests: when
// VELMAR_TEST_ZERNIO_BASE names an https base address and
// VELMAR_TEST_ZERNIO_CA a PEM file of the CA that signed its certificate,
// the app trusts that CA and sends the Socials proxy's requests there.
namespace velmar::test_hooks {

void install_zernio_service_from_environment();

}  // namespace velmar::test_hooks
