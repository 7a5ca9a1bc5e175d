#include "locked/locked_codec.hpp"

#include "locked/age_file.hpp"
#include "support/platform_words.hpp"

namespace velmar::locked {
namespace {

NativeError over_limit() { return NativeError::limit_reached("locked files are limited to 32 MiB"); }

NativeError open_error(AgeOpenFailure failure) {
  switch (failure) {
    case AgeOpenFailure::NotAge:
      return NativeError::invalid("This locked file is damaged or not a Velmar locked file");
    case AgeOpenFailure::Passphrase:
      return NativeError::invalid("This file is passphrase-encrypted, not a Velmar locked file");
    case AgeOpenFailure::NoMatch:
      return NativeError::invalid("This file was locked with a different key. Import that " +
                                  platform_words::kComputer + "'s recovery key in Settings ▸ Privacy.");
    case AgeOpenFailure::OverLimit:
      return over_limit();
    case AgeOpenFailure::Damaged:
      break;
  }
  return NativeError::invalid("This locked file is damaged and could not be decrypted");
}

}  // namespace

Result<std::string, NativeError> encrypt(const X25519Identity& identity, std::string_view plaintext) {
  if (plaintext.size() > kLockedPlaintextLimit) return fail(over_limit());
  auto text = seal_armored_age_file({identity.recipient()}, plaintext);
  // The library's own reason is not shown: it names nothing the user can act on.
  if (!text) return fail(NativeError::invalid("Could not encrypt the locked file"));
  return std::move(*text);
}

Result<WipedBytes, NativeError> decrypt(const X25519Identity& identity, std::string_view file) {
  auto opened = open_age_file(identity, file, kLockedPlaintextLimit);
  if (opened.failure) return fail(open_error(*opened.failure));
  return std::move(opened.plaintext);
}

bool decrypts_to(const X25519Identity& identity, std::string_view file, std::string_view plaintext) {
  return plaintext.size() <= kLockedPlaintextLimit && age_file_holds(identity, file, plaintext);
}

}  // namespace velmar::locked
