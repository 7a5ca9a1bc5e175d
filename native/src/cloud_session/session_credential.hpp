#pragma once
// The stored session credential: one JSON record of eight keys, checked
// strictly before anything uses it, and the binding a token lease carries,
// compared against the stored credential before a bound request goes out.
// Every refusal is the same "sign in again" error: which rule failed is
// neither reported nor logged.
#include <cstdint>
#include <string>
#include <string_view>

#include "cloud_session/secret_text.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::cloud_session {

enum class Environment { Staging, Production };

// Longest stored record text accepted.
inline constexpr std::size_t kMaxCredentialRecordBytes = 16384;

struct NativeSessionCredential {
  std::string userId;
  std::string installationId;
  std::string issuer;
  std::string subject;
  SecretText refreshToken;
  SecretText bindingSecret;  // the Base64 text, never the decoded bytes
  Environment environment = Environment::Production;
  std::uint8_t version = 1;

  static Result<NativeSessionCredential, NativeError> decode(std::string_view stored, Environment expected);
};

}  // namespace velmar::cloud_session

namespace velmar::cloud {

// The binding a token lease carries (declared where the lease is), defined
// here beside the credential it is compared with.
struct VerifiedBinding {
  std::string userId;
  std::string installationId;
  std::string issuer;
  std::string subject;
  cloud_session::SecretText bindingSecret;

  // True when `credential` belongs to this session. The identity fields
  // compare with an early exit; the binding secret in constant time over
  // its length. Environment and version are not part of the binding.
  bool matches(const cloud_session::NativeSessionCredential& credential) const;
};

}  // namespace velmar::cloud

namespace velmar::cloud_session {

using VerifiedBinding = cloud::VerifiedBinding;

// "Sign in to Velmar Cloud again.", the one answer to any refused record.
NativeError unauthenticated_credential();

// The canonical https origin: "https://" + lower-case host + "/", no port,
// user, query or fragment (exposed for its own table of cases).
bool is_canonical_https_origin(std::string_view text);

}  // namespace velmar::cloud_session
