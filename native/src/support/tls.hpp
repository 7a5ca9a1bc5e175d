#pragma once
// The one TLS client configuration of the process. Its trust store holds only
// the root certificates compiled into the executable: the system bundle,
// SSL_CERT_FILE and SSL_CERT_DIR are never read, so nothing installed on the
// machine can make an outbound connection trust a new issuer.
#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velmar::tls {

// TLS 1.2 and 1.3 with the provider's default suites and groups, peer
// verification on, no client certificate. Built on the first call (once,
// even under concurrent first calls) and kept for the rest of the process.
// Host-name checks are per connection; see HttpClient. Sessions it makes are
// resumed only by connections made with it (support/tls_sessions.hpp).
boost::asio::ssl::context& client_config();

// The same preset trusting only the certificates in `anchors_pem` in place of
// the compiled roots, for a client whose anchors its owner hands in (a test's
// own CA), with a session cache of its own, so a session verified by other
// anchors is never resumed. Fails when `anchors_pem` holds no readable
// certificate.
Result<std::shared_ptr<boost::asio::ssl::context>, std::string> client_config_trusting(std::string_view anchors_pem);

// Adds the PEM certificates in `pem` as extra trust anchors, so that tests can
// talk to loopback servers signed by a CA of their own. Defined only in the
// test hooks library: product code that calls it does not link.
Result<Ok, std::string> add_test_anchor_pem(std::string_view pem);

}  // namespace velmar::tls
