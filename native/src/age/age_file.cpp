#include "age/age_file.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "age/age_header.hpp"
#include "age/armor.hpp"
#include "age/hkdf.hpp"
#include "age/payload_stream.hpp"

namespace velmar::age {
namespace {

constexpr std::string_view kPassphraseType = "scrypt";

std::array<unsigned char, 32> header_mac(const FileKey& file_key, std::string_view header) {
  WipedArray<32> key;
  hkdf_sha256(file_key.bytes, {}, "header", key.bytes);
  std::array<unsigned char, 32> mac;
  crypto_auth_hmacsha256(mac.data(), reinterpret_cast<const unsigned char*>(header.data()), header.size(), key.data());
  return mac;
}

// A fresh file key in `file_key` and the header, MAC line included, that
// gives it to `recipients`; none when a recipient yields no shared secret.
std::optional<std::string> sealed_header(const std::vector<X25519Recipient>& recipients, FileKey& file_key) {
  randombytes_buf(file_key.data(), file_key.size());
  std::vector<Stanza> stanzas;
  for (const auto& recipient : recipients) {
    auto stanza = wrap_file_key(file_key, recipient);
    if (!stanza) return std::nullopt;
    stanzas.push_back(std::move(*stanza));
  }
  std::string header = write_header_without_mac(stanzas);
  append_mac_line(header, header_mac(file_key, header));
  return header;
}

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

}  // namespace

std::optional<std::string> seal_age_file(const std::vector<X25519Recipient>& recipients, std::string_view plaintext) {
  FileKey file_key;
  auto out = sealed_header(recipients, file_key);
  if (!out || !append_payload(*out, file_key, plaintext)) return std::nullopt;
  return out;
}

std::optional<std::string> seal_armored_age_file(const std::vector<X25519Recipient>& recipients,
                                                 std::string_view plaintext) {
  FileKey file_key;
  const auto header = sealed_header(recipients, file_key);
  if (!header) return std::nullopt;
  std::string out;
  ArmorWriter armor(out, header->size() + payload_size(plaintext.size()));
  armor.write(bytes_of(*header));
  if (!seal_payload(file_key, plaintext, [&](std::span<const unsigned char> piece) { armor.write(piece); }))
    return std::nullopt;
  armor.finish();
  return out;
}

namespace {

// The binary form of an age file read front to back, whether it is stored
// armoured or not: the header whole, then the payload in pieces.
class AgeInput {
 public:
  explicit AgeInput(std::string_view data) {
    if (is_armored(data))
      armor_.emplace(data);
    else
      binary_ = data;
  }

  // The header, once it has been read whole and parses; the bytes it covers
  // stay readable through header_text().
  std::optional<AgeHeader> read_header() {
    if (!armor_) {
      auto header = parse_age_header(binary_);
      if (header) {
        header_text_ = binary_.substr(0, header->payload_offset);
        binary_.remove_prefix(header->payload_offset);
      }
      return header;
    }
    // The header's length is not known until it parses: the armour is read
    // in growing pieces, and what comes past the header is the payload's.
    for (std::size_t want = 4096;; want *= 2) {
      const std::size_t had = head_.size();
      head_.resize(want);
      const std::size_t got = armor_->read(reinterpret_cast<unsigned char*>(head_.data() + had), want - had);
      head_.resize(had + got);
      if (auto header = parse_age_header(head_)) {
        header_text_ = std::string_view(head_).substr(0, header->payload_offset);
        ahead_ = std::string_view(head_).substr(header->payload_offset);
        return header;
      }
      if (had + got < want) return std::nullopt;
    }
  }
  std::string_view header_text() const { return header_text_; }

  std::size_t read(unsigned char* dest, std::size_t size) {
    std::string_view& from = armor_ ? ahead_ : binary_;
    const std::size_t given = std::min(size, from.size());
    std::memcpy(dest, from.data(), given);
    from.remove_prefix(given);
    return armor_ && given < size ? given + armor_->read(dest + given, size - given) : given;
  }
  ByteRead reader() {
    return [this](unsigned char* dest, std::size_t size) { return read(dest, size); };
  }
  // The most payload bytes still to come.
  std::size_t remaining_bound() const {
    return armor_ ? ahead_.size() + armor_->remaining_bound() : binary_.size();
  }
  // Reads what is left, so that intact() can judge the whole armour.
  void drain() {
    if (!armor_) return;
    std::array<unsigned char, 4096> scratch;
    while (read(scratch.data(), scratch.size()) == scratch.size()) {
    }
  }
  // Once reading has stopped short: whether the armour, if any, was whole
  // and well formed.
  bool intact() const { return !armor_ || armor_->intact(); }

 private:
  std::optional<ArmorReader> armor_;
  std::string_view binary_;
  std::string head_;
  std::string_view header_text_;
  std::string_view ahead_;
};

// Reads the header of an age file for `identity`: its file key once the
// header and MAC are good, or the failure. Armour faults past the header
// surface as a damaged payload, as they would to any reader that streams.
std::optional<AgeOpenFailure> open_header(const X25519Identity& identity, AgeInput& input, FileKey& file_key) {
  const auto header = input.read_header();
  if (!header) return AgeOpenFailure::NotAge;
  const auto& stanzas = header->stanzas;
  const auto is_passphrase = [](const Stanza& s) { return s.type == kPassphraseType; };
  if (stanzas.size() == 1 && is_passphrase(stanzas[0])) return AgeOpenFailure::Passphrase;
  // A passphrase stanza must stand alone; beside others the file is not valid.
  if (stanzas.empty() || std::any_of(stanzas.begin(), stanzas.end(), is_passphrase)) return AgeOpenFailure::Damaged;

  bool matched = false;
  for (const auto& stanza : stanzas) {
    const auto unwrapped = identity.unwrap(stanza, file_key);
    if (unwrapped == X25519Identity::Unwrap::Invalid) return AgeOpenFailure::Damaged;
    if ((matched = unwrapped == X25519Identity::Unwrap::Match)) break;
  }
  if (!matched) return AgeOpenFailure::NoMatch;
  const auto mac = header_mac(file_key, input.header_text().substr(0, header->mac_input_size));
  if (sodium_memcmp(mac.data(), header->mac.data(), mac.size()) != 0) return AgeOpenFailure::Damaged;
  return std::nullopt;
}

AgeOpenResult failed(AgeOpenFailure failure) { return {failure, {}}; }

}  // namespace

AgeOpenResult open_age_file(const X25519Identity& identity, std::string_view data, std::size_t limit) {
  AgeInput input(data);
  FileKey file_key;
  if (const auto failure = open_header(identity, input, file_key)) return failed(*failure);
  AgeOpenResult result;
  const auto opened = open_payload(file_key, input.reader(), input.remaining_bound(), limit, result.plaintext);
  // Damaged armour anywhere makes the whole file damaged, even past the
  // limit: the rest is read only to tell.
  if (opened == PayloadOpen::OverLimit) input.drain();
  if (opened == PayloadOpen::Damaged || !input.intact()) return failed(AgeOpenFailure::Damaged);
  if (opened == PayloadOpen::OverLimit) return failed(AgeOpenFailure::OverLimit);
  return result;
}

std::size_t age_stanza_count(std::string_view data) {
  AgeInput input(data);
  const auto header = input.read_header();
  return header ? header->stanzas.size() : 0;
}

bool age_file_holds(const X25519Identity& identity, std::string_view data, std::string_view expected) {
  AgeInput input(data);
  FileKey file_key;
  return !open_header(identity, input, file_key) && payload_holds(file_key, input.reader(), expected) &&
         input.intact();
}

}  // namespace velmar::age
