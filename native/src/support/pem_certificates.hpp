#pragma once
// Reading PEM certificates into an OpenSSL trust store.
#include <openssl/types.h>

#include <string_view>

namespace velmar::tls {

// Adds every certificate in `pem`; returns how many, or -1 on a parse error.
int add_pem_certificates(X509_STORE* store, std::string_view pem);

}  // namespace velmar::tls
