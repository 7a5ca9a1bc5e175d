#pragma once
// The little this module needs of the native review sheet: what one sheet
// shows for a ledger change (the request's id, the code the user confirms,
// the text, the sheet's kind and for a replacement the new device's code)
// and what the sheet hands back when the user approved. The fields are the
// sheet's own, so its content and approval map onto these one to one.
#include <cstdint>
#include <optional>
#include <string>

#include "document_crypto/document_keys.hpp"
#include "support/native_error.hpp"

namespace velmar::document_crypto {

struct DocumentReviewRequest {
  Uuid id{};
  Digest expected{};
  std::string text;
  std::uint8_t kind = 0;
  std::optional<Digest> comparison;  // a replacement's new device code only
};

struct DocumentSheetApproval {
  std::uint8_t kind = 0;
  Uuid id{};
  Digest code{};
};

// What a review that is no longer live, a trusted snapshot that no longer
// holds or missing mailbox pins end in: only signing in again settles it.
NativeError trust_sign_in_again();

}  // namespace velmar::document_crypto
