#pragma once
// The age payload: a 16-byte nonce, then the plaintext in chunks of 64 KiB,
// each sealed with ChaCha20-Poly1305 under a counter nonce whose last byte
// marks the final chunk, so that cutting the stream at a chunk boundary is
// detected.
#include <cstddef>
#include <string>
#include <string_view>

#include "locked/wiped_bytes.hpp"
#include "locked/x25519_identity.hpp"

namespace velmar::locked {

inline constexpr std::size_t kPayloadNonceSize = 16;
inline constexpr std::size_t kChunkSize = 64 * 1024;

// Bytes that the nonce and the chunks of `plaintext_size` bytes take.
std::size_t payload_size(std::size_t plaintext_size);
// Appends the nonce and the sealed chunks of `plaintext` to `out`.
void append_payload(std::string& out, const FileKey& file_key, std::string_view plaintext);

enum class PayloadOpen { Ok, Damaged, OverLimit };
// Opens `payload` into `out`. Stops as soon as more than `limit` bytes are
// open (OverLimit); every chunk up to there is authenticated first.
PayloadOpen open_payload(const FileKey& file_key, std::string_view payload, std::size_t limit, WipedBytes& out);
// Whether `payload` opens, whole and authenticated, to exactly `expected`,
// without holding more than one chunk of plaintext.
bool payload_holds(const FileKey& file_key, std::string_view payload, std::string_view expected);

}  // namespace velmar::locked
