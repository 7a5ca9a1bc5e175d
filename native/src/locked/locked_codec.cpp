/*
 * Encrypts text to the identity's own recipient, opens or compares locked files, and turns age
 * failures into messages for the user. One plaintext limit serves all three calls: encrypt and
 * decrypts_to test it up front, while decrypt hands it to open_age_file.
 */
#include "locked/locked_codec.hpp"

#include "age/age_file.hpp"
#include "support/platform_words.hpp"

namespace velmar::locked {
namespace {

NativeError over_limit() { return NativeError::limit_reached("locked files are limited to 32 MiB"); }

NativeError open_error(age::AgeOpenFailure failure) {
  // Damaged shares the final return, which also gives an answer for a value outside the enum.
  switch (failure) {
    case age::AgeOpenFailure::NotAge:
      return NativeError::invalid("This locked file is damaged or not a Velmar locked file");
    case age::AgeOpenFailure::Passphrase:
      return NativeError::invalid("This file is passphrase-encrypted, not a Velmar locked file");
    case age::AgeOpenFailure::NoMatch:
      return NativeError::invalid("This file was locked with a different key. Import that " +
                                  platform_words::kComputer + "'s recovery key in Settings ▸ Privacy.");
    case age::AgeOpenFailure::OverLimit:
      return over_limit();
    case age::AgeOpenFailure::Damaged:
      break;
  }
  return NativeError::invalid("This locked file is damaged and could not be decrypted");
}

}  // namespace

Result<std::string, NativeError> encrypt(const age::X25519Identity& identity, std::string_view plaintext) {
  // A text of exactly 33,554,432 bytes still passes; one byte more is refused.
  if (plaintext.size() > kLockedPlaintextLimit) return fail(over_limit());
  auto text = age::seal_armored_age_file({identity.recipient()}, plaintext);
  // The library's own reason is not shown: it names nothing the user can act on.
  if (!text) return fail(NativeError::invalid("Could not encrypt the locked file"));
  return std::move(*text);
}

Result<age::WipedBytes, NativeError> decrypt(const age::X25519Identity& identity, std::string_view file) {
  auto opened = age::open_age_file(identity, file, kLockedPlaintextLimit);
  // A set failure means refusal; the plaintext is moved out only when there is none.
  if (opened.failure) return fail(open_error(*opened.failure));
  return std::move(opened.plaintext);
}

bool decrypts_to(const age::X25519Identity& identity, std::string_view file, std::string_view plaintext) {
  // Text over the limit gives false without opening the file, since encrypt would have refused it.
  return plaintext.size() <= kLockedPlaintextLimit && age::age_file_holds(identity, file, plaintext);
}

}  // namespace velmar::locked
