#pragma once
// Locked files: Markdown kept on disk only as an armoured age file encrypted
// to the locked-files identity. Both calls work in memory and hold no state;
// reading and writing the file is the caller's business.
#include <cstddef>
#include <string>
#include <string_view>

#include "age/wiped_bytes.hpp"
#include "age/x25519_identity.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::locked {

// The most plaintext a locked file may hold: 32 MiB.
inline constexpr std::size_t kLockedPlaintextLimit = 33'554'432;

// The armoured age text of `plaintext` for the identity's own recipient and
// no other. Plaintext over the limit is refused before anything is encrypted,
// since no reader would ever open the result.
Result<std::string, NativeError> encrypt(const age::X25519Identity& identity, std::string_view plaintext);

// The plaintext of a locked file (armoured or binary; any matching stanza of
// several will do). On every failure no plaintext is kept: the buffer has been
// wiped. Whether the text is UTF-8 is for the caller to check.
Result<age::WipedBytes, NativeError> decrypt(const age::X25519Identity& identity, std::string_view file);

// Whether the locked file opens with `identity` to exactly `plaintext`,
// checked one chunk at a time.
bool decrypts_to(const age::X25519Identity& identity, std::string_view file, std::string_view plaintext);

}  // namespace velmar::locked
