/*
 * Seals plaintext into a binary age file for X25519 recipients, and opens or compares such a file
 * with one identity. Sealing draws a random file key, wraps it for each recipient, then writes
 * header, MAC line and payload in that order. Both readers go through open_header, which takes off
 * any armour, finds the file key and checks the header MAC before the payload is touched. The
 * payload view points into the caller's data or the dearmoured buffer, so both must outlive it.
 */
#include "locked/age_file.hpp"

#include <sodium.h>

#include <algorithm>

#include "locked/age_header.hpp"
#include "locked/armor.hpp"
#include "locked/hkdf.hpp"
#include "locked/payload_stream.hpp"

namespace velmar::locked {
namespace {

constexpr std::string_view kPassphraseType = "scrypt";

std::array<unsigned char, 32> header_mac(const FileKey& file_key, std::string_view header) {
  WipedArray<32> key;
  hkdf_sha256(file_key.bytes, {}, "header", key.bytes);
  std::array<unsigned char, 32> mac;
  crypto_auth_hmacsha256(mac.data(), reinterpret_cast<const unsigned char*>(header.data()), header.size(), key.data());
  return mac;
}

AgeOpenResult failed(AgeOpenFailure failure) { return {failure, {}}; }

}  // namespace

std::optional<std::string> seal_age_file(const std::vector<X25519Recipient>& recipients, std::string_view plaintext) {
  FileKey file_key;
  randombytes_buf(file_key.data(), file_key.size());
  std::vector<Stanza> stanzas;
  for (const auto& recipient : recipients) {
    auto stanza = wrap_file_key(file_key, recipient);
    // One recipient that cannot be wrapped to fails the whole seal, so no file goes out with fewer
    // recipients than asked.
    if (!stanza) return std::nullopt;
    stanzas.push_back(std::move(*stanza));
  }
  std::string out = write_header_without_mac(stanzas);
  // The MAC covers the header text as it stands before its own line is appended, so this must come
  // before append_mac_line.
  const auto mac = header_mac(file_key, out);
  append_mac_line(out, mac);
  append_payload(out, file_key, plaintext);
  return out;
}

namespace {

// Reads the header of an age file for `identity`: its file key and payload
// once the header and MAC are good, or the failure. The dearmoured bytes
// live in `dearmored`.
std::optional<AgeOpenFailure> open_header(const X25519Identity& identity, std::string_view data, Dearmored& dearmored,
                                          FileKey& file_key, std::string_view& payload, std::string spare = {}) {
  // Armour faults past the header surface as a damaged payload, as they
  // would to a reader that streams the file.
  const bool armored = is_armored(data);
  if (armored) {
    dearmored = dearmor(data, std::move(spare));
    data = dearmored.binary;
  }
  // A header that does not parse gives NotAge, even when an armour fault is what cut it short.
  const auto header = parse_age_header(data);
  if (!header) return AgeOpenFailure::NotAge;
  const auto& stanzas = header->stanzas;
  const auto is_passphrase = [](const Stanza& s) { return s.type == kPassphraseType; };
  if (stanzas.size() == 1 && is_passphrase(stanzas[0])) return AgeOpenFailure::Passphrase;
  // A passphrase stanza must stand alone; beside others the file is not valid.
  if (stanzas.empty() || std::any_of(stanzas.begin(), stanzas.end(), is_passphrase)) return AgeOpenFailure::Damaged;

  bool matched = false;
  for (const auto& stanza : stanzas) {
    const auto unwrapped = identity.unwrap(stanza, file_key);
    // Invalid ends the search at once, even if a later stanza would match; a stanza that merely
    // does not match moves it on.
    if (unwrapped == X25519Identity::Unwrap::Invalid) return AgeOpenFailure::Damaged;
    if ((matched = unwrapped == X25519Identity::Unwrap::Match)) break;
  }
  if (!matched) return AgeOpenFailure::NoMatch;
  const auto mac = header_mac(file_key, data.substr(0, header->mac_input_size));
  // sodium_memcmp takes the same time wherever the bytes differ.
  if (sodium_memcmp(mac.data(), header->mac.data(), mac.size()) != 0) return AgeOpenFailure::Damaged;
  // Tested only now, so that a wrong key for a cut-off armoured file still gives NoMatch rather
  // than Damaged.
  if (armored && !dearmored.intact) return AgeOpenFailure::Damaged;
  payload = data.substr(header->payload_offset);
  return std::nullopt;
}

}  // namespace

AgeOpenResult open_age_file(const X25519Identity& identity, std::string_view data, std::size_t limit) {
  Dearmored dearmored;
  FileKey file_key;
  std::string_view payload;
  if (const auto failure = open_header(identity, data, dearmored, file_key, payload)) return failed(*failure);
  AgeOpenResult result;
  switch (open_payload(file_key, payload, limit, result.plaintext)) {
    case PayloadOpen::Ok:
      return result;
    case PayloadOpen::OverLimit:
      // failed builds a new result, so plaintext written before the fault is not handed on.
      return failed(AgeOpenFailure::OverLimit);
    case PayloadOpen::Damaged:
      return failed(AgeOpenFailure::Damaged);
  }
  return failed(AgeOpenFailure::Damaged);
}

bool age_file_holds(const X25519Identity& identity, std::string_view data, std::string_view expected,
                    std::string spare) {
  Dearmored dearmored;
  FileKey file_key;
  std::string_view payload;
  // payload_holds runs only when open_header reports no failure; before that, file_key and payload
  // hold nothing usable.
  return !open_header(identity, data, dearmored, file_key, payload, std::move(spare)) &&
         payload_holds(file_key, payload, expected);
}

}  // namespace velmar::locked
