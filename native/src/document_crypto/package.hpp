#pragma once
// A document package: a canonical CBOR array of the signed context, the
// writer's Ed25519 signature over a tag and that context, and the inner
// envelope encrypted with age to the recovery recipient and up to 100
// devices. Receivers never trust a decoded context: they rebuild the one
// they expect, with the received ciphertext's digest and length, and compare
// bytes before checking the signature.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document_crypto/document_keys.hpp"
#include "document_crypto/inner_envelope.hpp"

namespace velmar::document_crypto {

inline constexpr std::size_t kMaxContent = 1'048'576;
inline constexpr std::size_t kMaxRecipients = 100;
inline constexpr std::size_t kMaxContextEncoding = 4096;
inline constexpr std::size_t kMaxCiphertext = 1'063'130;
inline constexpr std::size_t kMaxPackage = 1'067'226;
// The filled envelope of the largest content, and one byte to tell more.
inline constexpr std::size_t kMaxPlaintext = 1'052'672;

struct Context {
  Digest grant_commitment{};
  Uuid company_id{}, document_id{}, transfer_id{};
  Uuid creator_user_id{}, writer_user_id{}, writer_device_id{};
  std::uint64_t revision = 0;
  std::uint64_t package_revision = 0;
  std::uint64_t expires_ms = 0;
  std::uint8_t environment = 0;

  // The 15-item encoding, with the digest and length of `ciphertext`.
  std::string encode(std::string_view ciphertext) const;
};

struct PackageHeader {
  Uuid document_id{};
  Uuid transfer_id{};
  std::uint64_t expires_ms = 0;
};

using OpenedSnapshot = InnerEnvelope;

// Takes over the name and the content.
Result<std::string, CryptoFailure> seal(const Context& context, std::string name, std::string content,
                                        const std::vector<DocumentPublic>& recipients, std::string_view recovery,
                                        const DocumentSecret& secret);
Result<PackageHeader, CryptoFailure> package_header(std::string_view package);
// The ciphertext, a slice of `package`.
Result<std::string_view, CryptoFailure> verify(std::string_view package, const Context& context,
                                               const DocumentPublic& writer);
Result<OpenedSnapshot, CryptoFailure> open(std::string_view package, const Context& context,
                                           const DocumentPublic& writer, const DocumentSecret& secret,
                                           const Uuid& local_user_id);

}  // namespace velmar::document_crypto
