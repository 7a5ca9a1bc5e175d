#pragma once
// A device's signed statement of its document keys: 212 bytes "VLDC" binding
// its age recipient and Ed25519 key to one environment, company, user and
// device, signed with that key. Users compare and paste its text form; the
// trust ledger stores the bytes; grants list the keys it carries.
#include <string>
#include <string_view>

#include "document_crypto/document_keys.hpp"

namespace velmar::document_crypto {

inline constexpr std::string_view kCardTextPrefix = "VelmarDocumentCard1:";

enum class CardFailure {
  Text,     // the text lacks its prefix or is not canonical unpadded URL-safe Base64
  Invalid,  // the bytes are no valid signed card, whichever check refused them
};

struct DocumentCard {
  DocumentPublic keys;
  CardBytes signed_bytes{};  // exactly as received or produced

  bool operator==(const DocumentCard&) const = default;

  // Strict: the length, magic and version, every field, and the signature;
  // every refusal is `Invalid`.
  static Result<DocumentCard, CardFailure> decode(std::string_view bytes);
  // The text form: `Text` when it is not the one canonical text of some
  // bytes, then what `decode` answers for those bytes.
  static Result<DocumentCard, CardFailure> from_wire(std::string_view text);

  // The prefix and the bytes in unpadded URL-safe Base64: 303 characters.
  std::string wire() const;
  // Six lines for the review sheet, the last one the text form.
  std::string display() const;
};

}  // namespace velmar::document_crypto
