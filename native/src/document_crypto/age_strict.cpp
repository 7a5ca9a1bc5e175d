#include "document_crypto/age_strict.hpp"

#include "age/age_header.hpp"

namespace velmar::document_crypto {
namespace {

constexpr std::size_t kMacLineSize = 48;  // "--- ", 43 Base64 characters, a line feed

}  // namespace

Result<Ok, CryptoFailure> require_strict_age_header(std::string_view bytes) {
  // The parser itself refuses anything but the version line first, so the
  // armoured form never gets this far; the window bounds how much it reads.
  const auto header = age::parse_age_header(bytes.substr(0, kHeaderWindow));
  if (!header || header->stanzas.empty() || header->stanzas.size() > kMaxStanzas) return fail(CryptoFailure::DecryptionFailed);
  // mac_input_size ends at "---"; the line began three bytes before.
  if (header->payload_offset - (header->mac_input_size - 3) != kMacLineSize) return fail(CryptoFailure::DecryptionFailed);
  return Ok{};
}

Result<age::WipedBytes, CryptoFailure> open_strict(const age::X25519Identity& identity, std::string_view file,
                                                   std::size_t limit) {
  auto opened = age::open_age_file(identity, file, limit);
  if (opened.failure == age::AgeOpenFailure::OverLimit) return fail(CryptoFailure::TooLarge);
  if (opened.failure) return fail(CryptoFailure::DecryptionFailed);
  return std::move(opened.plaintext);
}

}  // namespace velmar::document_crypto
