#pragma once
// A loopback cloud service for the end-to-end tests: when
// VELMAR_TEST_CLOUD_BASE names an https base address (ending in "/") and
// VELMAR_TEST_CLOUD_CA a PEM file of the CA that signed its certificate, the
// app trusts that CA, exchanges its stored credential for a bearer token at
// "v1/auth/token" under the base ({"refreshToken", "installationId"} ->
// {"accessToken", "expiresIn"}), and sends the company routes there.
namespace velmar::test_hooks {

void install_cloud_service_from_environment();

}  // namespace velmar::test_hooks
