#include "support/tls.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace velmar::tls {
namespace {

#include "support/roots.inc"

// A failure here means the build produced a broken root table or OpenSSL
// lacks TLS 1.2/1.3; no outbound connection could be trusted, so stop.
[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "Velmar: cannot set up TLS: %s\n", what);
  std::abort();
}

// Adds every certificate in `pem`; returns how many, or -1 on a parse error.
int add_pem_certificates(X509_STORE* store, std::string_view pem) {
  ERR_clear_error();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return -1;
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    const bool ok = X509_STORE_add_cert(store, cert) == 1;
    X509_free(cert);
    if (!ok) {
      added = -1;
      break;
    }
    ++added;
  }
  BIO_free(bio);
  // Reading stops with "no start line" once the input is used up; any other
  // error means a malformed block.
  const unsigned long err = ERR_peek_last_error();
  const bool clean_end = ERR_GET_LIB(err) == ERR_LIB_PEM && ERR_GET_REASON(err) == PEM_R_NO_START_LINE;
  ERR_clear_error();
  return clean_end ? added : -1;
}

boost::asio::ssl::context* build() {
  auto* ctx = new boost::asio::ssl::context(boost::asio::ssl::context::tls_client);
  SSL_CTX* native = ctx->native_handle();
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(native, TLS1_3_VERSION) != 1) {
    die("TLS 1.2 and 1.3 are not available");
  }
  // A fresh SSL_CTX has an empty store and no lookup methods; only the
  // compiled roots go in, and no default paths are ever added.
  X509_STORE* store = SSL_CTX_get_cert_store(native);
  for (std::string_view pem : kCompiledRoots) {
    if (add_pem_certificates(store, pem) != 1) die("a compiled root certificate is unreadable");
  }
  ctx->set_verify_mode(boost::asio::ssl::verify_peer);
  return ctx;
}

}  // namespace

boost::asio::ssl::context& client_config() {
  // Never destroyed: clients on worker threads may still use it during exit.
  static boost::asio::ssl::context* const config = build();
  return *config;
}

#ifdef VELMAR_TEST_HOOKS
Result<Ok, std::string> add_test_anchor_pem(std::string_view pem) {
  X509_STORE* store = SSL_CTX_get_cert_store(client_config().native_handle());
  if (add_pem_certificates(store, pem) <= 0) return fail(std::string("no readable certificate in the test anchor"));
  return Ok{};
}
#endif

}  // namespace velmar::tls
