#pragma once
// Whole age version 1 files in memory: sealing to X25519 recipients and
// opening with one X25519 identity, with the outcome sorted into the classes
// that callers tell the user apart. Sealing and opening go one chunk at a
// time, so the only large buffers are the file and the plaintext themselves.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "age/wiped_bytes.hpp"
#include "age/x25519_identity.hpp"

namespace velmar::age {

// The binary age file of `plaintext` for `recipients`; none when a recipient
// is a point that yields no shared secret.
std::optional<std::string> seal_age_file(const std::vector<X25519Recipient>& recipients, std::string_view plaintext);
// The same file in its armoured form, encoded as each chunk is sealed.
std::optional<std::string> seal_armored_age_file(const std::vector<X25519Recipient>& recipients,
                                                 std::string_view plaintext);

enum class AgeOpenFailure {
  NotAge,       // the header is missing, cut short or malformed
  Passphrase,   // a well-formed file for a passphrase only
  NoMatch,      // no stanza is for this identity
  Damaged,      // a bad stanza, a bad MAC, a damaged or cut payload or armour
  OverLimit,    // more than the caller's plaintext limit
};
struct AgeOpenResult {
  std::optional<AgeOpenFailure> failure;
  WipedBytes plaintext;  // empty (and wiped) on failure
};
// Opens a binary or armoured age file with `identity`, reading at most one
// chunk of plaintext past `limit`.
AgeOpenResult open_age_file(const X25519Identity& identity, std::string_view data, std::size_t limit);
// The number of stanzas in the header of a binary or armoured age file; 0
// when the header cannot be read.
std::size_t age_stanza_count(std::string_view data);
// Whether the file opens with `identity` to exactly `expected`; it never
// holds more than one chunk of plaintext.
bool age_file_holds(const X25519Identity& identity, std::string_view data, std::string_view expected);

}  // namespace velmar::age
