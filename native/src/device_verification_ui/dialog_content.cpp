/*
 * Builds the content of one native sheet, or refuses it before anything can be shown. Both
 * factories run their checks first and call the private constructor only when all pass; on refusal
 * they wipe the strings they were given and answer with the one `unavailable` error. The object
 * owns its text and details, and its destructor wipes what it still holds.
 */
#include "device_verification_ui/dialog_content.hpp"

#include <openssl/crypto.h>

#include "device_verification_ui/review_kind.hpp"
#include "support/utf8.hpp"
#include "support/uuid_text.hpp"

namespace velmar::device_verification_ui {

namespace {

constexpr std::size_t kVerificationTextMax = 2048;
constexpr std::size_t kReviewTextMax = 65536;
constexpr std::size_t kDetailsMax = 4194304;

// Line feed is the one control allowed; the embedding and isolate controls
// are refused so a name cannot reorder what the sheet shows around it.
bool refused_scalar(char32_t c) {
  if (c == U'\n') return false;
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool text_fits(std::string_view text, std::size_t max) {
  if (text.empty() || text.size() > max || !is_valid_utf8(text)) return false;
  // next_scalar moves `i` on, so the loop has no step of its own; the UTF-8 check above must come
  // first.
  for (std::size_t i = 0; i < text.size();)
    if (refused_scalar(next_scalar(text, i))) return false;
  return true;
}

// The high half of byte 6 is the version and the top two bits of byte 8 the variant: 0x4A >> 4 is
// 4, and 0xB3 & 0xC0 is 0x80.
bool is_v4(const ItemId& id) { return (id[6] >> 4) == 4 && (id[8] & 0xC0) == 0x80; }

}  // namespace

NativeError unavailable() {
  return NativeError::io_message("Show device verification", std::nullopt,
                                 "The native verification dialog is unavailable. Try again.");
}

void wipe(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

NativeDialogContent::~NativeDialogContent() {
  wipe(text_);
  if (details_) wipe(*details_);
}

Result<NativeDialogContent, NativeError> NativeDialogContent::verification(const ItemId& id,
                                                                           const CodeBytes& expected,
                                                                           std::string text) {
  if (!is_v4(id) || !text_fits(text, kVerificationTextMax)) {
    wipe(text);
    return fail(unavailable());
  }
  return NativeDialogContent(id, expected, std::move(text), std::nullopt, kVerificationKind, std::nullopt);
}

Result<NativeDialogContent, NativeError> NativeDialogContent::document_inner(
    const ItemId& id, const CodeBytes& expected, std::string text, std::optional<std::string> details,
    std::uint8_t kind, std::optional<CodeBytes> comparison) {
  const auto review = review_kind(kind);
  // `review` is tested first because a later term dereferences it. Details may be empty and may
  // hold control characters, unlike the text; only their size and UTF-8 are checked.
  const bool ok = review && comparison.has_value() == compares_other_code(kind) && is_lower_uuid_v4(uuid_text(id)) &&
                  text_fits(text, kReviewTextMax) && details.has_value() == review->shows_document &&
                  (!details || (details->size() <= kDetailsMax && is_valid_utf8(*details)));
  if (!ok) {
    wipe(text);
    if (details) wipe(*details);
    return fail(unavailable());
  }
  return NativeDialogContent(id, expected, std::move(text), std::move(details), kind, comparison);
}

}  // namespace velmar::device_verification_ui
