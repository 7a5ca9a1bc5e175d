// The package context, the package itself and the inner envelope against
// Debian's cbor2: each of our encodings must be byte-equal to cbor2's
// canonical encoding of the values it should hold (digests computed here by
// libsodium, not by the code under test), and cbor2 must read it back as
// those values.
#include <gtest/gtest.h>
#include <sodium.h>

#include "cbor/cbor_peer.hpp"
#include "cbor/decoder.hpp"
#include "cbor/item.hpp"
#include "document_crypto/devices.hpp"
#include "document_crypto/inner_envelope.hpp"

namespace velmar::document_crypto {
namespace {

using velmar::test::a;
using velmar::test::b;
using velmar::test::Item;
using velmar::test::t;
using velmar::test::u;

std::string digest_of(std::string_view bytes) {
  std::string out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size());
  return out;
}

struct Encoded {
  std::string what;
  std::string ours;
  Item expected;
};

// Every encoding handed to cbor2 in one run; each must come back "ok".
void expect_cbor2_agrees(const std::vector<Encoded>& cases) {
  std::string input;
  for (const auto& c : cases) input += velmar::test::hex(c.ours) + "\t" + velmar::test::to_json(c.expected).dump() + "\n";
  const auto verdicts = velmar::test::run_cbor_peer({"check"}, input);
  ASSERT_EQ(verdicts.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(verdicts[i], "ok") << cases[i].what;
}

Item context_item(const Context& c, std::string_view ciphertext) {
  return a({u(1), u(c.environment), b(as_chars(c.company_id)), b(as_chars(c.document_id)), b(as_chars(c.transfer_id)),
            b(as_chars(c.creator_user_id)), b(as_chars(c.writer_user_id)), b(as_chars(c.writer_device_id)),
            u(c.revision), u(c.package_revision), b(as_chars(c.grant_commitment)), u(c.expires_ms),
            b(digest_of(ciphertext)), u(ciphertext.size()), u(1)});
}

TEST(EncodingPeer, ContextIsCbor2sCanonicalFifteenItems) {
  const test::Company company(1);
  struct Row {
    const char* what;
    std::uint8_t environment;
    std::uint64_t revision, package_revision, expires_ms;
    std::size_t ciphertext;
  };
  // The numbers at the edges of each head width, and ciphertext lengths that
  // need every width of the length item.
  const Row rows[] = {
      {"smallest numbers, empty ciphertext", 0, 1, 1, 1, 0},
      {"one-byte heads", 1, 23, 24, 255, 23},
      {"two- and three-byte heads", 1, 256, 65'535, 65'536, 256},
      {"five-byte heads", 0, 4'294'967'295u, 4'294'967'296u, 1'900'000'000'000, 65'536},
      {"largest numbers", 1, UINT64_MAX, UINT64_MAX, UINT64_MAX, 1'063'130},
  };
  std::vector<Encoded> cases;
  for (const auto& row : rows) {
    Context c = company.context();
    c.environment = row.environment;
    c.revision = row.revision;
    c.package_revision = row.package_revision;
    c.expires_ms = row.expires_ms;
    std::string ciphertext(row.ciphertext, '\0');
    randombytes_buf(ciphertext.data(), ciphertext.size());
    cases.push_back({row.what, c.encode(ciphertext), context_item(c, ciphertext)});
  }

  // A sealed package: three byte strings, the first the context rebuilt over
  // the third.
  const Context context = company.context();
  const std::string package = company.seal(context, "# Shared\n").value();
  canonical::Decoder in(package);
  ASSERT_EQ(in.value(canonical::kArray).value(), 3u);
  (void)in.bytes(kMaxContextEncoding).value();
  const Signature signature = in.fixed_bytes<64>().value();
  const std::string_view ciphertext = in.bytes(kMaxCiphertext).value();
  cases.push_back({"sealed package", package, a({b(context.encode(ciphertext)), b(as_chars(signature)), b(ciphertext)})});
  expect_cbor2_agrees(cases);
}

TEST(EncodingPeer, InnerEnvelopeIsCbor2sCanonicalElevenItems) {
  struct Row {
    const char* what;
    std::string name;
    std::size_t content;
    bool reserved;
    std::uint64_t reserved_number;
  };
  const Row rows[] = {
      {"empty content", "notes.md", 0, false, 0},
      {"one-byte content length", "notes.md", 23, false, 0},
      {"two-byte content length", "Grüße.md", 24, false, 0},
      {"three-byte content length", "plan.md", 256, false, 0},
      {"five-byte content length", "plan.md", 65'536, false, 0},
      {"reserved slots filled", "notes.md", 100, true, UINT64_MAX},
      {"longest name", std::string(255, 'n'), 4000, false, 0},
      {"largest package content", "big.md", 1'048'576, false, 0},
      {"largest envelope content", "big.md", 2'097'152, true, 24},
  };
  std::vector<Encoded> cases;
  for (const auto& row : rows) {
    std::string content(row.content, '\0');
    randombytes_buf(content.data(), content.size());
    const Uuid company = test::random_v4(), document = test::random_v4(), transfer = test::random_v4(),
               reserved = test::random_v4();
    const auto envelope = InnerEnvelope::make(company, document, transfer,
                                              row.reserved ? std::optional(reserved) : std::nullopt,
                                              row.reserved_number, row.name, content)
                              .value();
    // What cbor2 reads is the encoding inside the filled plaintext, at the
    // offset and length its prefix gives.
    const auto filled = envelope.encode_padded().value();
    const std::string_view bytes = filled.view();
    ASSERT_TRUE(bytes.starts_with("VLE1")) << row.what;
    std::size_t length = 0;
    for (int i = 4; i < 8; ++i) length = length << 8 | static_cast<unsigned char>(bytes[i]);
    ASSERT_LE(length + 8, bytes.size()) << row.what;
    EXPECT_EQ(bytes.size() % 4096, 0u) << row.what;
    EXPECT_LE(bytes.size() - (length + 8), 4096u) << row.what;
    EXPECT_GE(bytes.size() - (length + 8), 1u) << row.what;
    const Item expected = a({u(1), u(1), b(as_chars(company)), b(as_chars(document)), b(as_chars(transfer)),
                             row.reserved ? b(as_chars(reserved)) : velmar::test::null(), u(row.reserved_number),
                             t(row.name), u(content.size()), b(digest_of(content)), b(content)});
    cases.push_back({row.what, std::string(bytes.substr(8, length)), expected});
  }
  expect_cbor2_agrees(cases);
}

}  // namespace
}  // namespace velmar::document_crypto
