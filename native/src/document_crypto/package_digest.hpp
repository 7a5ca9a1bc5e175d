#pragma once
// The digests document sharing and the mailbox exchange: a plain SHA-256 and
// the tagged digest over a mailbox's canonical envelope, which is what its
// writer signs.
#include <string_view>

#include "document_crypto/document_keys.hpp"

namespace velmar::document_crypto {

Digest sha256(std::string_view bytes);
Digest mailbox_digest(std::string_view envelope);

}  // namespace velmar::document_crypto
