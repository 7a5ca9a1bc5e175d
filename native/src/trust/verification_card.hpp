#pragma once
// A verification card: what one chat device says about itself when two
// members compare their devices. Its wire form is one compact JSON object of
// at most 1024 bytes; the reader also takes the six values as an array.
#include <cstddef>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "trust/chat_error.hpp"
#include "trust/device_identity.hpp"
#include "trust/key_scope.hpp"
#include "trust/trust_types.hpp"

namespace velmar::trust {

inline constexpr std::size_t kMaxCardBytes = 1024;

struct VerificationCard {
  Environment environment = Environment::production;
  Uuid company{};
  Uuid user{};
  Uuid device{};
  PublicKey key{};

  // The local device's card; InvalidKey when the identity belongs to
  // another user than the scope, or the card would not validate.
  static Result<VerificationCard, ChatError> from_native_identity(const KeyScope& scope,
                                                                  const DeviceIdentity& identity);
  // InvalidKey unless every id is version 4 and the key is a point not of small order.
  static Result<VerificationCard, ChatError> decode(std::string_view bytes);

  Result<Ok, ChatError> validate() const;
  // Keys in their fixed order, no white space.
  Result<std::string, ChatError> encode() const;

  bool operator==(const VerificationCard&) const = default;
};

}  // namespace velmar::trust
