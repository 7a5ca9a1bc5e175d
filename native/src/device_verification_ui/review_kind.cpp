/*
 * Holds the wording and the two flags of review kinds 1 to 9 and looks them up by number.
 * NativeDialogContent::document_inner uses the lookup to refuse unknown kinds and to decide
 * whether document content must be present.
 */
#include "device_verification_ui/review_kind.hpp"

#include <array>

namespace velmar::device_verification_ui {

namespace {

// Rows must stay in kind order without gaps, because the lookup goes by position: kind 3 is at
// index 2. A row ends with shows_document, then needs_code. A new kind needs a larger array and a
// higher kLastReviewKind, but compares_other_code tests against that same constant, so raising it
// would move the second code from kind 9 to the new kind.
constexpr std::array<ReviewKind, 9> kKinds{{
    {1, "Review document sharing", "Continue to sharing approval",
     "Review this exact document and the intended recipients before creating its sharing permission.", true, false},
    {2, "Share encrypted document", "Share encrypted document",
     "Share this exact snapshot only with the listed approved devices and recovery recipient. Your original file "
     "stays untouched.",
     true, false},
    {3, "Authenticated document preview", "Close preview",
     "Read-only preview of the fully authenticated received document. No local copy has been created.", true, false},
    {4, "Prepare document keys", "Prepare document keys",
     "Prepare separate document keys for this company and device. This does not share any files or trust another "
     "device.",
     false, false},
    {5, "Verify document device", "Verify document device",
     "Compare the complete document verification code on both devices through a trusted channel before approving.",
     false, true},
    {6, "Approve company recovery", "Approve recovery recipient",
     "This recovery recipient can decrypt company documents. Confirm its complete recovery card through your trusted "
     "recovery procedure.",
     false, false},
    {7, "Revoke document device", "Revoke document device",
     "Revoke this exact document device. Existing copies already decrypted by that device cannot be recalled.", false,
     false},
    {8, "Save received local copy", "Save new local copy",
     "Review the exact local copy and destination. Received content is untrusted. This saves a new file without "
     "replacing an existing file or enabling Cloud synchronization.",
     true, false},
    {9, "Replace document device", "Replace device after comparison",
     "Compare the complete new signed document card through an independent trusted channel and enter the new "
     "device's full document code. The old device stays retired. Existing copies and grants cannot be recalled or "
     "rekeyed by this replacement.",
     false, true},
}};

}  // namespace

std::optional<ReviewKind> review_kind(std::uint8_t kind) {
  // Kind 0 must be refused before the subtraction below, which would otherwise index far outside
  // the array. The returned copy's views point at string literals and stay valid.
  if (kind == kVerificationKind || kind > kLastReviewKind) return std::nullopt;
  return kKinds[kind - 1];
}

}  // namespace velmar::device_verification_ui
