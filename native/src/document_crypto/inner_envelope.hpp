#pragma once
// The plaintext of a document package: the shared file's name and bytes with
// the identifiers they travel under, in canonical CBOR, behind the magic
// "VLE1" and a length, then filled with random bytes to the next multiple of
// 4 KiB, so the ciphertext's size tells the content's only to 4 KiB.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "age/wiped_bytes.hpp"
#include "document_crypto/document_keys.hpp"

namespace velmar::document_crypto {

inline constexpr std::size_t kMaxEnvelopeContent = 2'097'152;
inline constexpr std::size_t kMaxEnvelopeName = 255;
inline constexpr std::size_t kFillBlock = 4096;
inline constexpr std::size_t kMaxFilledEnvelope = 2'101'248;

// Fills a buffer from a secure random source.
using RandomFill = void (*)(unsigned char* out, std::size_t size);
void system_random_fill(unsigned char* out, std::size_t size);

// The filled size for an encoding of `encoded` bytes: the next multiple of
// 4 KiB above the encoding and its 8-byte prefix (1 to 4,096 fill bytes).
std::size_t filled_size(std::size_t encoded);

class InnerEnvelope {
 public:
  // Takes over the name and the content.
  static Result<InnerEnvelope, CryptoFailure> make(const Uuid& company_id, const Uuid& document_id,
                                                   const Uuid& transfer_id, std::optional<Uuid> reserved_id,
                                                   std::uint64_t reserved_number, std::string name,
                                                   std::string content);
  static Result<InnerEnvelope, CryptoFailure> decode_padded(std::string_view bytes);

  InnerEnvelope(InnerEnvelope&&) = default;
  InnerEnvelope& operator=(InnerEnvelope&&) = default;
  ~InnerEnvelope();

  Result<std::string, CryptoFailure> encode_cbor() const;
  Result<age::WipedBytes, CryptoFailure> encode_padded(RandomFill fill = system_random_fill) const;

  const std::string& name() const { return name_; }
  const std::string& content() const { return content_; }
  const Uuid& company_id() const { return company_id_; }
  const Uuid& document_id() const { return document_id_; }
  const Uuid& transfer_id() const { return transfer_id_; }
  const std::optional<Uuid>& reserved_id() const { return reserved_id_; }
  std::uint64_t reserved_number() const { return reserved_number_; }

 private:
  InnerEnvelope() = default;

  Uuid company_id_{}, document_id_{}, transfer_id_{};
  std::optional<Uuid> reserved_id_;
  std::uint64_t reserved_number_ = 0;
  std::string name_;
  std::string content_;
};

// Zero-fills a string's storage; for plaintext that is about to be released.
void wipe(std::string& text);

}  // namespace velmar::document_crypto
