/*
 * Turns a stored record text into a NativeSessionCredential or one uniform refusal, and compares a
 * credential with a lease's binding. decode bounds the length, parses strictly, runs validate over
 * the result and only then copies the fields out, the two secrets into wiped memory. validate
 * applies one small predicate per kind of field; the issuer check splits by host form into IPv6,
 * IPv4 and domain. Values are accepted as written or refused, never rewritten, which lets matches
 * compare the identity fields as plain strings.
 */
#include "cloud_session/session_credential.hpp"

#include <arpa/inet.h>
#include <sodium.h>
#include <unicode/uidna.h>

#include <array>
#include <optional>

#include "support/strict_json.hpp"
#include "support/utf8.hpp"
#include "support/uuid_text.hpp"

namespace velmar::cloud_session {
namespace {

using Json = velmar::Json;

constexpr std::array<const char*, 8> kKeys = {"version", "environment", "userId", "installationId",
                                              "issuer", "subject", "refreshToken", "bindingSecret"};

// Strings of the parsed record are wiped before the record is released:
// the refresh token and binding secret pass through it.
struct WipedRecord {
  Json json;
  // Runs on each way out of decode once the record exists, so a refusal by validate wipes the
  // strings just as success does.
  ~WipedRecord() {
    if (!json.is_object()) return;
    for (auto& [key, value] : json.items())
      if (value.is_string()) {
        auto& text = value.get_ref<std::string&>();
        sodium_memzero(text.data(), text.size());
      }
  }
};

// A name the URL rules keep as written: ASCII that their domain-to-ASCII
// step (UTS #46, nontransitional, hyphen and length rules off) gives back
// unchanged, so upper case, non-ASCII and bad Punycode all fail, and no
// forbidden domain code point.
bool is_canonical_domain(std::string_view host) {
  constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
  if (host.empty()) return false;
  for (const char c : host) {
    const auto u = static_cast<unsigned char>(c);
    // A port, user, path or query already fails here: "example.com:8443" is refused at the colon.
    if (u <= 0x20 || u >= 0x7f || kForbidden.find(c) != std::string_view::npos) return false;
  }
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
  if (U_FAILURE(status)) return false;
  std::string ascii(host.size() + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const int32_t length = uidna_nameToASCII_UTF8(idna, host.data(), static_cast<int32_t>(host.size()), ascii.data(),
                                                static_cast<int32_t>(ascii.size()), &info, &status);
  uidna_close(idna);
  // These error bits are tolerated: they concern empty or overlong labels and the placing of
  // hyphens. Other errors, such as a bad "xn--" label, still refuse the host.
  constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return false;
  return std::string_view(ascii.data(), static_cast<std::size_t>(length)) == host;
}

// A host whose last label is a number is an IPv4 address to the URL rules,
// which print it as four decimal parts: only that printed form is canonical.
bool last_label_numeric(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);  // one final dot is not a label
  const auto dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  if (last.starts_with("0x")) return last.find_first_not_of("0123456789abcdef", 2) == std::string_view::npos;
  return last.find_first_not_of("0123456789") == std::string_view::npos;
}

bool is_canonical_ipv4(std::string_view host) {
  int parts = 0;
  std::size_t at = 0;
  // The <= lets an empty part after a final dot be seen: "1.2.3.4." has size 8, so a fifth round
  // starts at 8, finds nothing and refuses. Without that dot the loop ends with four parts.
  while (at <= host.size()) {
    const auto end = std::min(host.find('.', at), host.size());
    const std::string_view part = host.substr(at, end - at);
    // At most three digits, which also keeps std::stoi below from throwing.
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos) return false;
    if (part.size() > 1 && part[0] == '0') return false;
    if (std::stoi(std::string(part)) > 255) return false;
    ++parts;
    at = end + 1;
  }
  return parts == 4;
}

// The URL rules' IPv6 form: lower-case hex without leading zeros, the first
// longest run of two or more zero pieces written "::".
std::string print_ipv6(const std::array<std::uint16_t, 8>& pieces) {
  // best_len starts at 1 so that a lone zero piece stays "0", and the strict > below keeps the
  // earlier of two equal runs. For the pieces 2001:db8:0:0:1:0:0:1 the run at index 2 beats the
  // one at 5, giving "2001:db8::1:0:0:1".
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_len) best = i, best_len = j - i;
    i = j == i ? i + 1 : j;
  }
  std::string out;
  static const char* hex = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      // The piece before the run has already written one colon, so one more completes "::"; a run
      // at the start writes both.
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    std::string piece;
    std::uint16_t v = pieces[i];
    do piece.insert(piece.begin(), hex[v & 0xF]), v >>= 4;
    while (v);
    out += piece;
    if (i < 7) out += ':';
  }
  return out;
}

bool is_canonical_ipv6(std::string_view inside) {
  unsigned char bytes[16];
  if (inet_pton(AF_INET6, std::string(inside).c_str(), bytes) != 1) return false;
  std::array<std::uint16_t, 8> pieces{};
  for (int i = 0; i < 8; ++i) pieces[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  return print_ipv6(pieces) == inside;
}

bool is_uuid(const Json& v) { return v.is_string() && is_lower_uuid_v4(v.get_ref<const std::string&>()); }

bool is_subject(const std::string& s) {
  // The limit counts bytes, not characters: 128 two-byte characters fill it. Validity is settled
  // first because the C2 test below relies on a well-formed following byte.
  if (s.empty() || s.size() > 256 || !is_valid_utf8(s)) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return false;
    // U+0080..U+009F is C2 80..C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return false;
  }
  return true;
}

bool is_refresh_token(const std::string& s) {
  if (s.empty() || s.size() > 3072) return false;
  for (unsigned char c : s)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

// 43 characters of the URL-safe alphabet, no padding, decoding to exactly
// 32 bytes that encode back to the same text. The decoded bytes are wiped.
bool is_binding_secret(const std::string& s) {
  if (s.size() != 43) return false;
  unsigned char bytes[33];
  std::size_t len = 0;
  const char* end = nullptr;
  // Given &end, libsodium reports success even when it stops early at a foreign character, so end
  // is compared with the end of the text here. 43 characters carry 258 bits, two more than 32
  // bytes hold; encoding again shows that the two spare bits were zero.
  const bool decoded = sodium_base642bin(bytes, sizeof bytes, s.data(), s.size(), nullptr, &len, &end,
                                         sodium_base64_VARIANT_URLSAFE_NO_PADDING) == 0 &&
                       end == s.data() + s.size() && len == 32;
  bool same = false;
  if (decoded) {
    char again[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(again, sizeof again, bytes, 32, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    same = sodium_memcmp(again, s.data(), 43) == 0;
    sodium_memzero(again, sizeof again);
  }
  sodium_memzero(bytes, sizeof bytes);
  return same;
}

Result<Ok, NativeError> validate(const Json& record, Environment expected) {
  const auto refused = [] { return fail(unauthenticated_credential()); };
  // Eight entries with all eight names present leave no room for an extra key. The lookups below
  // depend on this and on the string check: record is const, so a missing key cannot be added, and
  // get_ref does not convert.
  if (!record.is_object() || record.size() != kKeys.size()) return refused();
  for (const char* key : kKeys)
    if (!record.contains(key)) return refused();
  const auto version = json_unsigned(record["version"], 255);
  for (const char* key : kKeys)
    if (std::string_view(key) != "version" && !record[key].is_string()) return refused();
  if (!version) return refused();  // unreadable as a record: not an integer 0..255
  const auto& text = [&](const char* key) -> const std::string& { return record[key].get_ref<const std::string&>(); };
  if (!is_binding_secret(text("bindingSecret"))) return refused();
  if (*version != 1) return refused();
  const std::string& environment = text("environment");
  if (environment != "staging" && environment != "production") return refused();
  // Only the two known names get this far, so equal sides mean the expected environment. A
  // production record read with Staging gives true != false and is refused.
  if ((environment == "production") != (expected == Environment::Production)) return refused();
  if (!is_uuid(record["userId"]) || !is_uuid(record["installationId"])) return refused();
  if (!is_canonical_https_origin(text("issuer"))) return refused();
  if (!is_subject(text("subject")) || !is_refresh_token(text("refreshToken"))) return refused();
  return Ok{};
}

}  // namespace

NativeError unauthenticated_credential() {
  NativeError e = NativeError::invalid("Sign in to Velmar Cloud again.");
  e.code = NativeError::Code::CloudUnauthenticated;
  return e;
}

bool is_canonical_https_origin(std::string_view text) {
  constexpr std::string_view kScheme = "https://";
  if (!text.starts_with(kScheme) || !text.ends_with('/')) return false;
  const std::string_view host = text.substr(kScheme.size(), text.size() - kScheme.size() - 1);
  if (host.starts_with('[')) return host.size() > 2 && host.ends_with(']') && is_canonical_ipv6(host.substr(1, host.size() - 2));
  if (last_label_numeric(host)) return is_canonical_ipv4(host);
  return is_canonical_domain(host);
}

Result<NativeSessionCredential, NativeError> NativeSessionCredential::decode(std::string_view stored,
                                                                             Environment expected) {
  if (stored.size() > kMaxCredentialRecordBytes) return fail(unauthenticated_credential());
  auto parsed = parse_strict_json(stored);
  if (!parsed) return fail(unauthenticated_credential());
  WipedRecord record{std::move(*parsed)};
  VELMAR_TRY_VOID(validate(record.json, expected));
  const auto& text = [&](const char* key) -> const std::string& { return record.json[key].get_ref<const std::string&>(); };
  NativeSessionCredential out;
  out.userId = text("userId");
  out.installationId = text("installationId");
  out.issuer = text("issuer");
  out.subject = text("subject");
  out.refreshToken = make_secret_text(text("refreshToken"));
  out.bindingSecret = make_secret_text(text("bindingSecret"));
  // validate has already matched the record's environment with expected and its version with 1.
  out.environment = expected;
  out.version = 1;
  return out;
}

}  // namespace velmar::cloud_session

namespace velmar::cloud {

bool VerifiedBinding::matches(const cloud_session::NativeSessionCredential& credential) const {
  if (userId != credential.userId || installationId != credential.installationId || issuer != credential.issuer ||
      subject != credential.subject)
    return false;
  // Two absent secrets do not count as equal.
  if (!bindingSecret || !credential.bindingSecret) return false;
  const std::string_view a = bindingSecret->view(), b = credential.bindingSecret->view();
  // sodium_memcmp reads a.size() bytes from both sides, so the lengths must agree first.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace velmar::cloud
