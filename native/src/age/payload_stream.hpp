#pragma once
// The age payload: a 16-byte nonce, then the plaintext in chunks of 64 KiB,
// each sealed with ChaCha20-Poly1305 under a counter nonce whose last byte
// marks the final chunk, so that cutting the stream at a chunk boundary is
// detected. Both directions hold one chunk at a time.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "age/wiped_bytes.hpp"
#include "age/x25519_identity.hpp"

namespace velmar::age {

inline constexpr std::size_t kPayloadNonceSize = 16;
inline constexpr std::size_t kChunkSize = 64 * 1024;

// Receives the sealed payload piece by piece, in order.
using ByteSink = std::function<void(std::span<const unsigned char>)>;
// Fills `dest` with up to `size` bytes of the sealed payload, in order;
// fewer only where the payload ends.
using ByteRead = std::function<std::size_t(unsigned char* dest, std::size_t size)>;

// Bytes that the nonce and the chunks of `plaintext_size` bytes take.
std::size_t payload_size(std::size_t plaintext_size);
// Hands the nonce, then each sealed chunk of `plaintext`, to `sink`; false
// when the cipher fails.
bool seal_payload(const FileKey& file_key, std::string_view plaintext, const ByteSink& sink);
// Appends the nonce and the sealed chunks of `plaintext` to `out`; false
// when the cipher fails.
bool append_payload(std::string& out, const FileKey& file_key, std::string_view plaintext);

enum class PayloadOpen { Ok, Damaged, OverLimit };
// Opens the payload that `read` gives (at most `size_bound` bytes) into
// `out`. Stops as soon as more than `limit` bytes are open (OverLimit);
// every chunk up to there is authenticated first.
PayloadOpen open_payload(const FileKey& file_key, const ByteRead& read, std::size_t size_bound, std::size_t limit,
                         WipedBytes& out);
// Whether the payload that `read` gives opens, whole and authenticated, to
// exactly `expected`.
bool payload_holds(const FileKey& file_key, const ByteRead& read, std::string_view expected);

}  // namespace velmar::age
