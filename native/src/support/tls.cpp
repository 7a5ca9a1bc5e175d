#include "support/tls.hpp"

#include <openssl/ssl.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "support/pem_certificates.hpp"
#include "support/tls_sessions.hpp"

namespace velmar::tls {
namespace {

#include "support/roots.inc"

// A failure here means the build produced a broken root table or OpenSSL
// lacks TLS 1.2/1.3; no outbound connection could be trusted, so stop.
[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "Velmar: cannot set up TLS: %s\n", what);
  std::abort();
}

// TLS 1.2 and 1.3 only, peer verification on, no client certificate, a
// session cache of its own (support/tls_sessions.hpp). A
// fresh SSL_CTX has an empty store and no lookup methods; only the anchors
// put in by the caller are trusted, and no default paths are ever added.
std::unique_ptr<boost::asio::ssl::context> preset() {
  auto ctx = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
  SSL_CTX* native = ctx->native_handle();
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(native, TLS1_3_VERSION) != 1) {
    die("TLS 1.2 and 1.3 are not available");
  }
  ctx->set_verify_mode(boost::asio::ssl::verify_peer);
  if (!keep_sessions(native)) die("no session cache");
  return ctx;
}

boost::asio::ssl::context* build() {
  auto ctx = preset();
  X509_STORE* store = SSL_CTX_get_cert_store(ctx->native_handle());
  for (std::string_view pem : kCompiledRoots) {
    if (add_pem_certificates(store, pem) != 1) die("a compiled root certificate is unreadable");
  }
  return ctx.release();
}

}  // namespace

boost::asio::ssl::context& client_config() {
  // Never destroyed: clients on worker threads may still use it during exit.
  static boost::asio::ssl::context* const config = build();
  return *config;
}

}  // namespace velmar::tls

namespace velmar::tls {

Result<std::shared_ptr<boost::asio::ssl::context>, std::string> client_config_trusting(std::string_view anchors_pem) {
  std::shared_ptr<boost::asio::ssl::context> ctx = preset();
  if (add_pem_certificates(SSL_CTX_get_cert_store(ctx->native_handle()), anchors_pem) <= 0) {
    return fail(std::string("no readable certificate among the trust anchors"));
  }
  return ctx;
}

}  // namespace velmar::tls
