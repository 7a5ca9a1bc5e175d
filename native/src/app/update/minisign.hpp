#pragma once
// Minisign public keys and signatures, verified with libsodium: Ed25519
// over the BLAKE2b-512 hash of the message ("ED"), plus the global
// signature over the signature and its trusted comment. Legacy signatures
// over the raw message ("Ed") are parsed but never verify.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velmar::update {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

struct MinisignSignature {
  std::array<unsigned char, 2> algorithm{};
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};
};

// Parse the text of a .pub file (comment line and key line) or a bare key
// line. Errors are short reasons.
Result<MinisignPublicKey, std::string> parse_public_key(std::string_view text);
// Parse the four lines of a signature file.
Result<MinisignSignature, std::string> parse_signature(std::string_view text);

// Checks key id, algorithm, the signature over `message` and the global
// signature. On failure, a short reason.
Result<Ok, std::string> verify(const MinisignPublicKey& key, const MinisignSignature& sig, std::string_view message);

// The text after "version:" in the first tab-separated field of the
// trusted comment that starts with it, untrimmed; none without such a field.
std::optional<std::string> signed_version(const MinisignSignature& sig);

}  // namespace velmar::update
