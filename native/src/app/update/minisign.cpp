/*
 * Reads minisign key and signature texts into fixed-size arrays and checks a message against them.
 * Both parsers compare the decoded length with the exact layout before copying, so the copies
 * themselves check nothing. Callers parse both texts, then call verify, and only then use
 * signed_version, because the trusted comment is plain text until its global signature has been
 * checked.
 */
#include "app/update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/update/base64_text.hpp"

namespace velmar::update {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The views point into `text`, which must outlive them. A final newline adds no line: "a\nb\n"
// gives two lines, while "a\n\n" gives "a" and an empty one, which is why the parsers drop blank
// lines at the end.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\v\f";
  const auto first = s.find_first_not_of(kSpace);
  // For "  ab " the first kept index is 2 and the last is 3, so the length is 3 - 2 + 1 = 2.
  return first == std::string_view::npos ? std::string_view() : s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Copies N bytes unchecked: the caller must already know that `bytes` holds at least offset + N.
template <std::size_t N>
void copy_into(std::array<unsigned char, N>& out, const std::string& bytes, std::size_t offset) {
  std::memcpy(out.data(), bytes.data() + offset, N);
}

}  // namespace

Result<MinisignPublicKey, std::string> parse_public_key(std::string_view text) {
  auto lines = lines_of(text);
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  if (lines.empty() || lines.size() > 2) return fail(std::string("the key must be one comment line and one key line"));
  if (lines.size() == 2 && !lines[0].starts_with(kUntrusted)) return fail(std::string("the key's comment line is missing"));
  auto raw = decode_base64(trim(lines.back()));
  if (!raw) return fail(std::string("the key line isn't base64"));
  // 2 bytes of algorithm, 8 of key id and 32 of key make 42, hence the offsets 2 and 10 below.
  if (raw->size() != 42) return fail(std::string("the key has the wrong length"));
  if (raw->compare(0, 2, "Ed") != 0) return fail(std::string("the key's algorithm is not Ed25519"));
  MinisignPublicKey key;
  copy_into(key.key_id, *raw, 2);
  copy_into(key.key, *raw, 10);
  return key;
}

Result<MinisignSignature, std::string> parse_signature(std::string_view text) {
  auto lines = lines_of(text);
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  if (lines.size() != 4) return fail(std::string("a signature has four lines"));
  if (!lines[0].starts_with(kUntrusted)) return fail(std::string("the untrusted comment line is missing"));
  if (!lines[2].starts_with(kTrusted)) return fail(std::string("the trusted comment line is missing"));
  auto raw = decode_base64(trim(lines[1]));
  if (!raw) return fail(std::string("the signature line isn't base64"));
  // 2 bytes of algorithm, 8 of key id and 64 of signature make 74. The global signature on the
  // fourth line is bare, so it has 64.
  if (raw->size() != 74) return fail(std::string("the signature has the wrong length"));
  if (raw->compare(0, 2, "ED") != 0 && raw->compare(0, 2, "Ed") != 0)
    return fail(std::string("unknown signature algorithm"));
  auto global = decode_base64(trim(lines[3]));
  if (!global) return fail(std::string("the global signature isn't base64"));
  if (global->size() != 64) return fail(std::string("the global signature has the wrong length"));
  MinisignSignature sig;
  copy_into(sig.algorithm, *raw, 0);
  copy_into(sig.key_id, *raw, 2);
  copy_into(sig.signature, *raw, 10);
  // Kept exactly as written after the prefix: the global signature covers these bytes, so trimming
  // even one space would make verify fail.
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_into(sig.global_signature, *global, 0);
  return sig;
}

Result<Ok, std::string> verify(const MinisignPublicKey& key, const MinisignSignature& sig, std::string_view message) {
  // Repeated calls are fine: libsodium returns 1 when it is already initialised, and only a
  // negative result is a failure.
  if (sodium_init() < 0) return fail(std::string("the signature library could not start"));
  if (sig.key_id != key.key_id) return fail(std::string("the signature was made with another key"));
  if (sig.algorithm[0] != 'E' || sig.algorithm[1] != 'D') return fail(std::string("legacy signatures are not accepted"));
  // crypto_generichash is BLAKE2b, and its largest output is 64 bytes. Without a key that is the
  // 512-bit hash which an "ED" signature signs in place of the message.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(message.data()),
                     message.size(), nullptr, 0);
  if (crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data()) != 0)
    return fail(std::string("the signature doesn't match"));
  // The signed text is the 64 raw signature bytes followed directly by the comment. This ties the
  // comment to this one signature, so a comment taken from another signature file doesn't pass.
  std::string signed_comment(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  signed_comment += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key.key.data()) != 0)
    return fail(std::string("the trusted comment doesn't match its signature"));
  return Ok{};
}

// With "timestamp:1\tversion:1.2.0" the first field doesn't match, the text up to and including
// the tab at index 11 is dropped, and "1.2.0" is returned.
std::optional<std::string> signed_version(const MinisignSignature& sig) {
  constexpr std::string_view kField = "version:";
  std::string_view rest = sig.trusted_comment;
  while (true) {
    const auto tab = rest.find('\t');
    const std::string_view field = rest.substr(0, tab);
    if (field.starts_with(kField)) return std::string(field.substr(kField.size()));
    if (tab == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(tab + 1);
  }
}

}  // namespace velmar::update
