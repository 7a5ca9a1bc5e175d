#pragma once
// The error of device-key custody: one byte, compared by kind, shown to the
// user as its fixed sentence.
#include <cstdint>
#include <string_view>

namespace velmar::trust {

enum class KeyErrorKind : std::uint8_t {
  Access = 0,
  Invalid = 1,
  // A system with no protected store for the key; the keyring store never answers it.
  Unsupported = 2,
};

struct KeyError {
  KeyErrorKind kind;

  std::string_view message() const;
  bool operator==(const KeyError&) const = default;
};

}  // namespace velmar::trust
