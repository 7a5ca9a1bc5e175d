#pragma once
// The age files this system accepts in a package or a mailbox payload: the
// binary form only, 1 to 102 recipient stanzas, and the whole header within
// its first 10,170 bytes, so header parsing is bounded before any key work.
#include <cstddef>
#include <string_view>

#include "age/age_file.hpp"
#include "cbor/crypto_failure.hpp"
#include "support/result.hpp"

namespace velmar::document_crypto {

inline constexpr std::size_t kMaxStanzas = 102;
inline constexpr std::size_t kHeaderWindow = 10'170;

Result<Ok, CryptoFailure> require_strict_age_header(std::string_view bytes);

// Decrypts `file` with `identity`, refusing more than `limit` bytes of
// plaintext (TooLarge); any other failure is DecryptionFailed.
Result<age::WipedBytes, CryptoFailure> open_strict(const age::X25519Identity& identity, std::string_view file,
                                                   std::size_t limit);

}  // namespace velmar::document_crypto
