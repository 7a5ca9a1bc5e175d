#pragma once
// The fixed kinds of decision a native sheet puts before the user: kind 0
// compares chat device codes; kinds 1 to 9 review one step of document
// sharing. The texts are shown word for word.
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmar::device_verification_ui {

inline constexpr std::uint8_t kVerificationKind = 0;
inline constexpr std::uint8_t kLastReviewKind = 9;

struct ReviewKind {
  std::uint8_t kind;
  std::string_view title;
  std::string_view confirm;
  std::string_view explanation;
  bool shows_document;  // carries read-only document content
  bool needs_code;      // the user types a code before confirming
};

// Kinds 1 to 9; none for 0 and anything above 9.
std::optional<ReviewKind> review_kind(std::uint8_t kind);

// Kind 9 asks for the new device's code, which may differ from the code
// handed back on approval.
inline bool compares_other_code(std::uint8_t kind) { return kind == kLastReviewKind; }

}  // namespace velmar::device_verification_ui
