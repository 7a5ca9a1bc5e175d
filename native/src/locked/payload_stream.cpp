#include "locked/payload_stream.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "locked/hkdf.hpp"
#include "support/large_buffer.hpp"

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
  // Sized once, then every chunk is sealed in place.
  std::size_t at_out = out.size();
  resize_large(out, at_out + payload_size(plaintext.size()));
  auto* dest = reinterpret_cast<unsigned char*>(out.data());
  randombytes_buf(dest + at_out, kPayloadNonceSize);
  WipedArray<32> key;
  payload_key(file_key, std::span<const unsigned char>(dest + at_out, kPayloadNonceSize), key);
  at_out += kPayloadNonceSize;
  std::size_t at = 0;
  std::uint64_t counter = 0;
  do {
    const std::size_t take = std::min(kChunkSize, plaintext.size() - at);
    const bool last = at + take == plaintext.size();
    const auto chunk_nonce_bytes = chunk_nonce(counter++, last);
    crypto_aead_chacha20poly1305_ietf_encrypt(dest + at_out, nullptr,
                                              reinterpret_cast<const unsigned char*>(plaintext.data() + at), take,
                                              nullptr, 0, nullptr, chunk_nonce_bytes.data(), key.data());
    at += take;
    at_out += take + kTag;
  } while (at < plaintext.size());
}

namespace {

// Authenticates and opens the chunks of `payload` in turn. `room(opened)`
// says where the next chunk's plaintext goes (room for a whole chunk) after
// `opened` bytes; `took(plain, size)` receives it and answers false to stop
// with Damaged. Stops with OverLimit once more than `limit` bytes are open.
template <class Room, class Took>
PayloadOpen each_chunk(const FileKey& file_key, std::string_view payload, std::size_t limit, Room room, Took took) {
  if (payload.size() <= kPayloadNonceSize) return PayloadOpen::Damaged;
  WipedArray<32> key;
  payload_key(file_key, std::span(reinterpret_cast<const unsigned char*>(payload.data()), kPayloadNonceSize), key);
  const std::string_view stream = payload.substr(kPayloadNonceSize);
  std::size_t at = 0;
  std::size_t opened_total = 0;
  std::uint64_t counter = 0;
  while (at < stream.size()) {
    if (opened_total > limit) return PayloadOpen::OverLimit;
    const std::size_t take = std::min(kChunkSize + kTag, stream.size() - at);
    const bool last = at + take == stream.size();
    // Only a chunk holding a whole 64 KiB may be followed by another, and only
    // an empty file ends in an empty chunk.
    if (take < kTag || (last && take == kTag && counter > 0)) return PayloadOpen::Damaged;
    const auto nonce = chunk_nonce(counter++, last);
    unsigned char* plain = room(opened_total);
    unsigned long long opened = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(plain, &opened, nullptr,
                                                  reinterpret_cast<const unsigned char*>(stream.data() + at), take,
                                                  nullptr, 0, nonce.data(), key.data()) != 0)
      return PayloadOpen::Damaged;
    if (!took(plain, static_cast<std::size_t>(opened))) return PayloadOpen::Damaged;
    opened_total += static_cast<std::size_t>(opened);
    at += take;
  }
  return opened_total > limit ? PayloadOpen::OverLimit : PayloadOpen::Ok;
}

}  // namespace

PayloadOpen open_payload(const FileKey& file_key, std::string_view payload, std::size_t limit, WipedBytes& out) {
  if (payload.size() <= kPayloadNonceSize) return PayloadOpen::Damaged;
  // Room for the whole plaintext, or for one chunk past the limit, whichever
  // is less: the buffer is never regrown and never holds more than that.
  out = WipedBytes(std::min(payload.size() - kPayloadNonceSize, limit + kChunkSize));
  return each_chunk(
      file_key, payload, limit, [&](std::size_t opened) { return out.data() + opened; },
      [&](const unsigned char*, std::size_t size) {
        out.resize(out.size() + size);
        return true;
      });
}

bool payload_holds(const FileKey& file_key, std::string_view payload, std::string_view expected) {
  // One chunk at a time through a small buffer, wiped when done.
  WipedArray<kChunkSize> chunk;
  std::size_t compared = 0;
  const auto opened = each_chunk(
      file_key, payload, expected.size(), [&](std::size_t) { return chunk.data(); },
      [&](const unsigned char* plain, std::size_t size) {
        if (size > expected.size() - compared || std::memcmp(plain, expected.data() + compared, size) != 0) return false;
        compared += size;
        return true;
      });
  return opened == PayloadOpen::Ok && compared == expected.size();
}

}  // namespace velmar::locked
