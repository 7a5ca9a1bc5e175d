#pragma once
// An age X25519 identity (a 32-byte secret) and its recipient (the public
// key), with their standard texts, and the X25519 recipient stanza that
// carries a file key to one recipient.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "age/age_header.hpp"
#include "age/wiped_bytes.hpp"

namespace velmar::age {

using X25519Recipient = std::array<unsigned char, 32>;
using FileKey = WipedArray<16>;

class X25519Identity {
 public:
  // A new identity from the system's secure random source.
  static X25519Identity generate();
  // From the secret bytes; none unless there are exactly 32.
  static std::optional<X25519Identity> from_secret(std::string_view secret);
  // From "AGE-SECRET-KEY-1…" (upper case, as age-keygen writes it).
  static std::optional<X25519Identity> from_text(std::string_view text);

  X25519Identity(X25519Identity&&) = default;
  X25519Identity& operator=(X25519Identity&&) = default;

  // The "AGE-SECRET-KEY-1…" text. It is the key itself: never log it, and
  // it is wiped when released.
  WipedBytes text() const;
  const X25519Recipient& recipient() const { return recipient_; }

  // Opens `stanza` into `key` when it is an X25519 stanza for this identity.
  // A stanza of another type, or one whose key does not open, is no match; an
  // X25519 stanza of the wrong shape is invalid.
  enum class Unwrap { NoMatch, Invalid, Match };
  Unwrap unwrap(const Stanza& stanza, FileKey& key) const;

 private:
  X25519Identity() : secret_(std::make_unique<WipedArray<32>>()) {}
  void derive_recipient();

  std::unique_ptr<WipedArray<32>> secret_;
  X25519Recipient recipient_{};
};

// "age1…" of a recipient, and back (none unless it is a well-formed age1 key).
std::string recipient_text(const X25519Recipient& recipient);
std::optional<X25519Recipient> recipient_from_text(std::string_view text);

// A stanza that carries `key` to `recipient`; none when the recipient is a
// point that yields no shared secret.
std::optional<Stanza> wrap_file_key(const FileKey& key, const X25519Recipient& recipient);

}  // namespace velmar::age
