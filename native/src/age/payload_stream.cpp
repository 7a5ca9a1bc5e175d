#include "age/payload_stream.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "age/chunk_cipher.hpp"
#include "age/hkdf.hpp"
#include "support/large_buffer.hpp"

namespace velmar::age {
namespace {

constexpr std::size_t kTag = kChunkTagSize;
constexpr std::size_t kSealedChunk = kChunkSize + kTag;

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

bool seal_payload(const FileKey& file_key, std::string_view plaintext, const ByteSink& sink) {
  std::array<unsigned char, kPayloadNonceSize> nonce;
  randombytes_buf(nonce.data(), nonce.size());
  WipedArray<32> key;
  payload_key(file_key, nonce, key);
  ChunkCipher cipher(key);
  sink(nonce);
  // Only ciphertext passes through this buffer: nothing in it needs wiping.
  const auto sealed = std::make_unique_for_overwrite<unsigned char[]>(kSealedChunk);
  std::size_t at = 0;
  std::uint64_t counter = 0;
  do {
    const std::size_t take = std::min(kChunkSize, plaintext.size() - at);
    const bool last = at + take == plaintext.size();
    const auto nonce_bytes = chunk_nonce(counter++, last);
    if (!cipher.seal(sealed.get(), reinterpret_cast<const unsigned char*>(plaintext.data() + at), take, nonce_bytes))
      return false;
    sink(std::span<const unsigned char>(sealed.get(), take + kTag));
    at += take;
  } while (at < plaintext.size());
  return true;
}

bool append_payload(std::string& out, const FileKey& file_key, std::string_view plaintext) {
  reserve_large(out, out.size() + payload_size(plaintext.size()));
  return seal_payload(file_key, plaintext, [&](std::span<const unsigned char> piece) {
    out.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  });
}

namespace {

// Authenticates and opens the chunks that `read` gives in turn. `room(opened,
// size)` says where the next chunk's `size` bytes of plaintext go after
// `opened` bytes (none when there is no room); `took(plain, size)` receives
// them and answers false to stop with Damaged. Stops with OverLimit once
// more than `limit` bytes are open.
template <class Room, class Took>
PayloadOpen each_chunk(const FileKey& file_key, const ByteRead& read, std::size_t limit, Room room, Took took) {
  std::array<unsigned char, kPayloadNonceSize> nonce_bytes;
  if (read(nonce_bytes.data(), nonce_bytes.size()) < nonce_bytes.size()) return PayloadOpen::Damaged;
  WipedArray<32> key;
  payload_key(file_key, nonce_bytes, key);
  ChunkCipher cipher(key);
  // One byte read past a whole sealed chunk tells whether another follows.
  const auto sealed = std::make_unique_for_overwrite<unsigned char[]>(kSealedChunk + 1);
  std::size_t held = read(sealed.get(), kSealedChunk + 1);
  if (held == 0) return PayloadOpen::Damaged;
  std::size_t opened_total = 0;
  std::uint64_t counter = 0;
  for (;;) {
    if (opened_total > limit) return PayloadOpen::OverLimit;
    const bool last = held <= kSealedChunk;
    const std::size_t take = std::min(held, kSealedChunk);
    // Only a chunk holding a whole 64 KiB may be followed by another, and only
    // an empty file ends in an empty chunk.
    if (take < kTag || (last && take == kTag && counter > 0)) return PayloadOpen::Damaged;
    const auto nonce = chunk_nonce(counter++, last);
    unsigned char* plain = room(opened_total, take - kTag);
    if (!plain) return PayloadOpen::Damaged;
    if (!cipher.open(plain, sealed.get(), take, nonce)) return PayloadOpen::Damaged;
    const std::size_t opened = take - kTag;
    if (!took(plain, opened)) return PayloadOpen::Damaged;
    opened_total += opened;
    if (last) break;
    sealed[0] = sealed[kSealedChunk];
    held = 1 + read(sealed.get() + 1, kSealedChunk);
  }
  return opened_total > limit ? PayloadOpen::OverLimit : PayloadOpen::Ok;
}

}  // namespace

PayloadOpen open_payload(const FileKey& file_key, const ByteRead& read, std::size_t size_bound, std::size_t limit,
                         WipedBytes& out) {
  if (size_bound <= kPayloadNonceSize) return PayloadOpen::Damaged;
  // Room for the whole plaintext, or for one chunk past the limit, whichever
  // is less: the buffer is never regrown and never holds more than that.
  out = WipedBytes(std::min(size_bound - kPayloadNonceSize, limit + kChunkSize));
  return each_chunk(
      file_key, read, limit,
      [&](std::size_t opened, std::size_t size) {
        return out.capacity() - opened >= size ? out.data() + opened : nullptr;
      },
      [&](const unsigned char*, std::size_t size) {
        out.resize(out.size() + size);
        return true;
      });
}

bool payload_holds(const FileKey& file_key, const ByteRead& read, std::string_view expected) {
  // One chunk at a time through a small buffer, wiped when done.
  WipedArray<kChunkSize> chunk;
  std::size_t compared = 0;
  const auto opened = each_chunk(
      file_key, read, expected.size(), [&](std::size_t, std::size_t) { return chunk.data(); },
      [&](const unsigned char* plain, std::size_t size) {
        if (size > expected.size() - compared || std::memcmp(plain, expected.data() + compared, size) != 0) return false;
        compared += size;
        return true;
      });
  return opened == PayloadOpen::Ok && compared == expected.size();
}

}  // namespace velmar::age
