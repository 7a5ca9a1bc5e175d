#include "locked/payload_stream.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <span>

#include "locked/hkdf.hpp"

namespace velmar::locked {
namespace {

constexpr std::size_t kTag = crypto_aead_chacha20poly1305_IETF_ABYTES;
using ChunkNonce = std::array<unsigned char, crypto_aead_chacha20poly1305_IETF_NPUBBYTES>;

// Eleven bytes of big-endian counter, then the final-chunk flag.
ChunkNonce chunk_nonce(std::uint64_t counter, bool last) {
  ChunkNonce nonce{};
  for (int i = 10; i >= 0 && counter; --i, counter >>= 8) nonce[i] = counter & 0xff;
  nonce[11] = last ? 1 : 0;
  return nonce;
}

void payload_key(const FileKey& file_key, std::span<const unsigned char> nonce, WipedArray<32>& key) {
  hkdf_sha256(file_key.bytes, nonce, "payload", key.bytes);
}

}  // namespace

std::size_t payload_size(std::size_t plaintext_size) {
  const std::size_t chunks = plaintext_size == 0 ? 1 : (plaintext_size + kChunkSize - 1) / kChunkSize;
  return kPayloadNonceSize + plaintext_size + chunks * kTag;
}

void append_payload(std::string& out, const FileKey& file_key, std::string_view plaintext) {
  std::array<unsigned char, kPayloadNonceSize> nonce;
  randombytes_buf(nonce.data(), nonce.size());
  out.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  WipedArray<32> key;
  payload_key(file_key, nonce, key);
  std::size_t at = 0;
  std::uint64_t counter = 0;
  do {
    const std::size_t take = std::min(kChunkSize, plaintext.size() - at);
    const bool last = at + take == plaintext.size();
    const auto chunk_nonce_bytes = chunk_nonce(counter++, last);
    const std::size_t start = out.size();
    out.resize(start + take + kTag);
    crypto_aead_chacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(out.data() + start), nullptr,
                                              reinterpret_cast<const unsigned char*>(plaintext.data() + at), take,
                                              nullptr, 0, nullptr, chunk_nonce_bytes.data(), key.data());
    at += take;
  } while (at < plaintext.size());
}

PayloadOpen open_payload(const FileKey& file_key, std::string_view payload, std::size_t limit, WipedBytes& out) {
  if (payload.size() <= kPayloadNonceSize) return PayloadOpen::Damaged;
  WipedArray<32> key;
  payload_key(file_key, std::span(reinterpret_cast<const unsigned char*>(payload.data()), kPayloadNonceSize), key);
  const std::string_view stream = payload.substr(kPayloadNonceSize);
  // Room for the whole plaintext, or for one chunk past the limit, whichever
  // is less: the buffer is never regrown and never holds more than that.
  out = WipedBytes(std::min(stream.size(), limit + kChunkSize));
  std::size_t at = 0;
  std::uint64_t counter = 0;
  while (at < stream.size()) {
    if (out.size() > limit) return PayloadOpen::OverLimit;
    const std::size_t take = std::min(kChunkSize + kTag, stream.size() - at);
    const bool last = at + take == stream.size();
    // Only a chunk holding a whole 64 KiB may be followed by another, and only
    // an empty file ends in an empty chunk.
    if (take < kTag || (last && take == kTag && counter > 0)) return PayloadOpen::Damaged;
    const auto nonce = chunk_nonce(counter++, last);
    unsigned long long opened = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(out.data() + out.size(), &opened, nullptr,
                                                  reinterpret_cast<const unsigned char*>(stream.data() + at), take,
                                                  nullptr, 0, nonce.data(), key.data()) != 0)
      return PayloadOpen::Damaged;
    out.resize(out.size() + opened);
    at += take;
  }
  return out.size() > limit ? PayloadOpen::OverLimit : PayloadOpen::Ok;
}

}  // namespace velmar::locked
