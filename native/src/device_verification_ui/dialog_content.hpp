#pragma once
// What one native sheet shows and the code it must hand back, checked before
// anything is put in front of the user.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "device_verification_ui/comparison_code.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::device_verification_ui {

using ItemId = std::array<std::uint8_t, 16>;

// The one error of the sheets' own checks: an io_error, so the caller's
// answer says to try again rather than blaming its input.
NativeError unavailable();

class NativeDialogContent {
 public:
  // A chat device comparison: kind 0, at most 2,048 bytes of text.
  static Result<NativeDialogContent, NativeError> verification(const ItemId& id, const CodeBytes& expected,
                                                               std::string text);
  // A document review of kind 1 to 9: at most 65,536 bytes of text, the
  // document content exactly for the kinds that show it, and a second code
  // exactly for the kind that compares another device's.
  static Result<NativeDialogContent, NativeError> document_inner(const ItemId& id, const CodeBytes& expected,
                                                                 std::string text, std::optional<std::string> details,
                                                                 std::uint8_t kind,
                                                                 std::optional<CodeBytes> comparison);

  NativeDialogContent(NativeDialogContent&& other) noexcept = default;
  NativeDialogContent& operator=(NativeDialogContent&&) = delete;
  NativeDialogContent(const NativeDialogContent&) = delete;
  ~NativeDialogContent();

  const std::string& text() const { return text_; }
  const std::optional<std::string>& details() const { return details_; }
  const ItemId& id() const { return id_; }
  const CodeBytes& expected() const { return expected_; }
  const std::optional<CodeBytes>& comparison() const { return comparison_; }
  std::uint8_t kind() const { return kind_; }

 private:
  NativeDialogContent(const ItemId& id, const CodeBytes& expected, std::string text,
                      std::optional<std::string> details, std::uint8_t kind, std::optional<CodeBytes> comparison)
      : text_(std::move(text)), details_(std::move(details)), id_(id), expected_(expected),
        comparison_(comparison), kind_(kind) {}

  std::string text_;
  std::optional<std::string> details_;
  ItemId id_;
  CodeBytes expected_;
  std::optional<CodeBytes> comparison_;
  std::uint8_t kind_;
};

// Wipes a buffer that held something shown on a sheet.
void wipe(std::string& text);

}  // namespace velmar::device_verification_ui
