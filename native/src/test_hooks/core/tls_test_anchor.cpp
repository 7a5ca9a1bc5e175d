// Tests trust loopback servers signed by a CA of their own.
#include <openssl/ssl.h>

#include "support/pem_certificates.hpp"
#include "support/tls.hpp"

namespace velmar::tls {

Result<Ok, std::string> add_test_anchor_pem(std::string_view pem) {
  X509_STORE* store = SSL_CTX_get_cert_store(client_config().native_handle());
  if (add_pem_certificates(store, pem) <= 0) return fail(std::string("no readable certificate in the test anchor"));
  return Ok{};
}

}  // namespace velmar::tls
