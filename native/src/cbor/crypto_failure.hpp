#pragma once
// The failure kinds of document crypto: the canonical encoding, package
// sealing and opening, and the inner envelope all answer one of these, with
// no payload, so that a receiver tells callers only which check refused.
namespace velmar {

enum class CryptoFailure {
  InvalidIdentity,   // an identifier is not a version-4 UUID, or an identity is not the one required
  InvalidName,       // a shared file name breaks its limits
  TooLarge,          // shared content or a decrypted payload exceeds its limit
  Malformed,         // cut short, wrong major type or count, a length beyond its limit, bytes after the end
  NonCanonical,      // not in the one canonical form
  BadEnvelope,       // the inner envelope's magic or total size is wrong
  BadFill,           // the inner envelope's length field does not fit its filled size
  ContextMismatch,   // a package context is invalid or not the one the receiver expects
  BadSignature,      // a signature does not verify, or the writer's card does not belong to the context
  InvalidKey,        // a key, recipient text, card or recipient set is not acceptable
  EncryptionFailed,  // the age encryption of a package failed
  DecryptionFailed,  // an age header is not in the strict form, or decryption failed
  PackageTooLarge,   // a package or its ciphertext exceeds its size limit
};

}  // namespace velmar
