// Every way a locked file can fail to open maps onto the message the user
// sees, and well-formed variants still open.
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "age/age_file.hpp"
#include "age/age_header.hpp"
#include "age/armor.hpp"
#include "age/base64.hpp"
#include "age/hkdf.hpp"
#include "locked/locked_codec.hpp"
#include "age/payload_stream.hpp"
#include "support/file_bytes.hpp"
#include "test_paths.hpp"

namespace velmar::locked {
namespace {

// The tests compare these four messages in full, so a change of wording in the codec has to be
// made here too.
const std::string kNotAge = "This locked file is damaged or not a Velmar locked file";
const std::string kPassphrase = "This file is passphrase-encrypted, not a Velmar locked file";
const std::string kOtherKey =
    "This file was locked with a different key. Import that computer's recovery key in Settings ▸ Privacy.";
const std::string kDamaged = "This locked file is damaged and could not be decrypted";
const std::string kText = "# Secret\n\nThe plan, in more than one line of armour, so that faults can sit past the "
                          "header as well as inside it.\n";

// Changes only the first match. A missing `from` records a test failure and returns the text
// unchanged, so a case can't quietly run on an unaltered file. It uses EXPECT with a guard because
// gtest's ASSERT macros need a function that returns void.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string armored(std::string_view binary) {
  std::string out;
  age::append_armored(out, binary);
  return out;
}

// A binary file built by hand from `stanzas` (which may be malformed) with a
// right MAC under `key`, followed by a payload sealed under `key`.
std::string craft(const std::vector<age::Stanza>& stanzas, const age::FileKey& key, std::string_view plaintext = kText) {
  // The MAC input runs up to and including the three dashes that open the MAC line, so the header
  // is written that far and no further.
  std::string out = age::write_header_without_mac(stanzas);
  age::WipedArray<32> mac_key;
  // The MAC key comes from the file key with an empty salt and the info text "header". The payload
  // key uses "payload", which keeps the two apart.
  age::hkdf_sha256(key.bytes, {}, "header", mac_key.bytes);
  std::array<unsigned char, 32> mac;
  // Has to run before the MAC line is appended, because it covers exactly what `out` holds at this
  // point.
  crypto_auth_hmacsha256(mac.data(), reinterpret_cast<const unsigned char*>(out.data()), out.size(), mac_key.data());
  age::append_mac_line(out, mac);
  age::append_payload(out, key, plaintext);
  return out;
}

// A payload sealed by hand: one full chunk, marked final, or (with
// `empty_final`) not marked final and followed by an empty final chunk, which
// the format forbids since it would let a cut stream pass as whole.
std::string hand_sealed_payload(const age::FileKey& file_key, bool empty_final) {
  // The nonce is fixed filler. It opens the payload and is also the HKDF salt below, so the reader
  // derives the same key from the file's own bytes.
  std::string out(age::kPayloadNonceSize, '\x11');
  age::WipedArray<32> key;
  // The span points into `out`, so it must be used up here, before `seal` resizes the string and
  // perhaps moves its buffer.
  age::hkdf_sha256(file_key.bytes, std::span(reinterpret_cast<const unsigned char*>(out.data()), age::kPayloadNonceSize),
              "payload", key.bytes);
  const std::string chunk(age::kChunkSize, 'c');
  // Builds the 12-byte chunk nonce: an 11-byte big-endian counter, then a flag for the final
  // chunk. Only the counter's lowest byte is set, which is enough for counters up to 255. For
  // example, seal(0, 1, true) uses ten zero bytes, then 1, then 1.
  const auto seal = [&](std::size_t size, unsigned char counter, bool last) {
    std::array<unsigned char, 12> nonce{};
    nonce[10] = counter;
    nonce[11] = last ? 1 : 0;
    const std::size_t start = out.size();
    out.resize(start + size + crypto_aead_chacha20poly1305_IETF_ABYTES);
    // Writes the ciphertext with its 16-byte tag right behind it, which is why the string grew by
    // both sizes. The length output is null because that size is already known.
    crypto_aead_chacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(out.data() + start), nullptr,
                                              reinterpret_cast<const unsigned char*>(chunk.data()), size, nullptr, 0,
                                              nullptr, nonce.data(), key.data());
  };
  // With `empty_final` false, this single chunk carries the final flag and the stream is valid.
  // With it true, the chunk is not final and the next line adds a last chunk that is nothing but a
  // tag.
  seal(chunk.size(), 0, !empty_final);
  if (empty_final) seal(0, 1, true);
  return out;
}

// gtest builds a new fixture for each test, so the identities and the file key differ from test to
// test. `me` is the one the files should open for, and `other` stands for another computer.
class DecryptFailures : public ::testing::Test {
 protected:
  age::X25519Identity me = age::X25519Identity::generate();
  age::X25519Identity other = age::X25519Identity::generate();
  age::FileKey key;
  void SetUp() override { randombytes_buf(key.data(), key.size()); }

  // Wraps the fixture's file key for `me`. A crafted file opens only if its header and payload
  // were made with that same key.
  age::Stanza ours() { return *age::wrap_file_key(key, me.recipient()); }
  // The body is filler and not a wrapped key, so such a stanza can be recognised by its type but
  // never yields the file key.
  static age::Stanza stanza(std::string type, std::vector<std::string> args, std::size_t body) {
    return {std::move(type), std::move(args), std::vector<unsigned char>(body, 0x42)};
  }
  // Encodes without padding, as stanza arguments are written: 31 bytes become 42 characters, where
  // a proper 32-byte share has 43.
  static std::string b64(std::size_t n) { return age::base64_raw(std::vector<unsigned char>(n, 0x24)); }
};

struct Case {
  std::string name;
  std::string file;
  std::string message;  // empty: the file opens to `plaintext`
  // Compared only when `message` is empty, so fault cases and variants holding the usual text can
  // leave it out.
  std::string plaintext = kText;
};

TEST_F(DecryptFailures, MapEachFaultOntoItsMessage) {
  const std::string good = *age::seal_age_file({me.recipient()}, kText);
  const auto header = *age::parse_age_header(good);
  const std::string head = good.substr(0, header.payload_offset);
  // mac_input_size counts the three dashes, so stepping back by three lands on the start of the
  // MAC line. The result is the dashes, a space, 43 Base64 characters and the newline.
  const std::string mac_line = head.substr(header.mac_input_size - 3);
  // seal_age_file doesn't reveal its file key, so hand-sealed payloads need a header crafted
  // around the known `key`.
  const std::string ours_crafted = craft({ours()}, key);
  const std::string ours_head = ours_crafted.substr(0, age::parse_age_header(ours_crafted)->payload_offset);
  const std::string two_chunks = *age::seal_age_file({me.recipient()}, std::string(2 * age::kChunkSize, 'w'));
  const std::size_t two_chunks_payload = age::parse_age_header(two_chunks)->payload_offset;

  // The body line of our stanza with its last character made non-canonical.
  const std::string body_line = head.substr(head.find('\n', head.find("-> X25519")) + 1, 43);
  // A canonical last character leaves its two low bits zero; set one.
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string loose_body_line = body_line;
  // A canonical last character has an index divisible by four, so the XOR adds one: 'E' (4)
  // becomes 'F' (5). A lenient decoder would get the same 32 bytes from both.
  loose_body_line.back() = kAlphabet[kAlphabet.find(body_line.back()) ^ 1];

  std::string mac_flipped = mac_line;
  // Index 4 is the first character after the dashes and space. Swapping in another Base64 letter
  // keeps the line well formed, so the fault is found by the MAC comparison and not by the parser.
  mac_flipped[4] = mac_flipped[4] == 'A' ? 'B' : 'A';

  age::Stanza two_args = ours(), short_body = ours(), short_share = ours(), tampered = ours();
  two_args.args.push_back("extra");
  short_body.body.pop_back();
  short_share.args[0] = b64(31);
  // One flipped bit keeps the length right but makes the unwrap fail. That looks the same as a
  // stanza meant for someone else, hence the different-key message.
  tampered.body[3] ^= 0x01;
  const age::Stanza scrypt = stanza("scrypt", {b64(16), "18"}, 32);
  const age::Stanza unknown = stanza("mlkem768x25519", {b64(40)}, 48);  // a full body line, then an empty one

  const std::string armoured = armored(good);
  const auto end_line = armoured.rfind("-----END");
  // Split the last full Base64 line (past the header) into two short ones.
  const auto last_line = armoured.rfind('\n', armoured.rfind('\n', end_line - 1) - 1);
  // `last_line` is the newline that ends the last full line, so the search before it finds where
  // that line starts.
  const auto last_full = armoured.rfind('\n', last_line - 1) + 1;
  std::string split_line = armoured;
  // Cuts 64 characters into 32 and 32. Both halves are valid Base64 on their own, so only the line
  // length rule is broken.
  split_line.insert(last_full + 32, "\n");

  // Files that need a valid MAC around an odd stanza come from `craft`, so that the MAC isn't what
  // stops them. "armoured, header cut" keeps the begin line and one 64-character line, which is 48
  // header bytes: the 22-byte version line and 26 bytes of the stanza. "cut at a chunk boundary"
  // leaves a first chunk that authenticates but isn't marked final, and that missing mark is what
  // gives the cut away.
  const std::vector<Case> cases = {
      // Not an age file, or a header that is cut or malformed.
      {"empty", "", kNotAge},
      {"plain Markdown", "# Notes\n", kNotAge},
      {"another version", replaced(good, "age-encryption.org/v1", "age-encryption.org/v2"), kNotAge},
      {"CRLF in the header", replaced(good, "v1\n", "v1\r\n"), kNotAge},
      {"no MAC line", good.substr(0, header.mac_input_size - 3), kNotAge},
      {"MAC line cut", good.substr(0, header.payload_offset - 2), kNotAge},
      {"stanza without a type", replaced(good, "-> X25519 ", "->\n-> X25519 "), kNotAge},
      {"two spaces between arguments", replaced(good, "-> X25519 ", "-> X25519  "), kNotAge},
      {"non-canonical body Base64", replaced(good, body_line, loose_body_line), kNotAge},
      {"full body line not closed", replaced(craft({unknown, ours()}, key), "\n\n-> X25519", "\n-> X25519"), kNotAge},
      {"armoured, header cut", armoured.substr(0, age::kArmorBegin.size() + 1 + 65), kNotAge},
      {"armour begin line only", std::string(age::kArmorBegin) + "\n", kNotAge},
      // Passphrase files, whatever the identity.
      {"passphrase only", craft({scrypt}, key), kPassphrase},
      {"passphrase only, armoured", armored(craft({scrypt}, key)), kPassphrase},
      // No stanza for us.
      {"unknown stanza type only", craft({unknown}, key), kOtherKey},
      {"another recipient only", craft({*age::wrap_file_key(key, other.recipient())}, key), kOtherKey},
      {"our stanza tampered", craft({tampered}, key), kOtherKey},
      // Malformed stanzas, MAC faults, damaged payloads and armour.
      {"X25519 stanza with two arguments", craft({two_args}, key), kDamaged},
      {"X25519 body of 31 bytes", craft({short_body}, key), kDamaged},
      {"X25519 share of 31 bytes", craft({short_share}, key), kDamaged},
      {"passphrase beside X25519", craft({ours(), scrypt}, key), kDamaged},
      {"no stanzas", craft({}, key), kDamaged},
      {"MAC altered", replaced(good, mac_line, mac_flipped), kDamaged},
      {"header altered under the MAC", replaced(craft({stanza("x", {"a"}, 0), ours()}, key), "-> x a", "-> x b"),
       kDamaged},
      {"payload missing", good.substr(0, header.payload_offset), kDamaged},
      {"payload nonce only", good.substr(0, header.payload_offset + age::kPayloadNonceSize), kDamaged},
      {"last byte flipped", good.substr(0, good.size() - 1) + static_cast<char>(good.back() ^ 1), kDamaged},
      {"last byte cut", good.substr(0, good.size() - 1), kDamaged},
      {"a byte appended", good + "x", kDamaged},
      {"cut at a chunk boundary",
       two_chunks.substr(0, two_chunks_payload + age::kPayloadNonceSize + age::kChunkSize + crypto_aead_chacha20poly1305_IETF_ABYTES),
       kDamaged},
      {"empty final chunk after a full one", ours_head + hand_sealed_payload(key, true), kDamaged},
      {"armour end line missing", armoured.substr(0, end_line), kDamaged},
      {"data after the armour", armoured + "x\n", kDamaged},
      {"short armour line before the last", split_line, kDamaged},
      {"white space at the end of an armour line", replaced(armoured, "\n-----END", " \n-----END"), kDamaged},
      {"text before the armour", "x" + armoured, kNotAge},
      // Well-formed variants that open.
      {"armoured", armoured, ""},
      {"armoured with CRLF", [&] {
         std::string crlf;
         // Only the armour's line ends change. The header inside the Base64 keeps its plain
         // newlines, unlike in the "CRLF in the header" case, which is refused.
         for (char c : armoured) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(), ""},
      {"white space around the armour", "\n\r   \t\n" + armoured + " \t\r\n\n", ""},
      {"armour without the final newline", armoured.substr(0, armoured.size() - 1), ""},
      {"unknown stanza before ours", craft({unknown, ours()}, key), ""},
      {"other recipient before ours", craft({*age::wrap_file_key(key, other.recipient()), ours()}, key), ""},
      {"empty plaintext", craft({ours()}, key, ""), "", ""},
      {"full final chunk sealed by hand", ours_head + hand_sealed_payload(key, false), "", std::string(age::kChunkSize, 'c')},
      {"exactly one full chunk", craft({ours()}, key, std::string(age::kChunkSize, 'f')), "", std::string(age::kChunkSize, 'f')},
  };
  for (const auto& c : cases) {
    const auto opened = decrypt(me, c.file);
    if (c.message.empty()) {
      // gtest evaluates the streamed text only when the check fails, so error() isn't called on a
      // result that opened. A failed ASSERT also ends the test, so later cases don't run.
      ASSERT_TRUE(opened.ok()) << c.name << ": " << opened.error().text();
      EXPECT_EQ(opened->view(), c.plaintext) << c.name;
    } else {
      ASSERT_FALSE(opened.ok()) << c.name;
      // The faults share one code, so the message is what tells them apart.
      EXPECT_EQ(opened.error().code, NativeError::Code::InvalidArgument) << c.name;
      EXPECT_EQ(opened.error().message, c.message) << c.name;
    }
  }
}

TEST_F(DecryptFailures, PassphraseMessageWinsOverTheIdentity) {
  // Whatever identity is offered, a passphrase file is named as one: the one
  // made here, and one that `age -p -a` wrote (kept as a fixture, since age
  // asks for the passphrase on a terminal).
  const age::Stanza scrypt = stanza("scrypt", {b64(16), "18"}, 32);
  const std::string by_age = test::read_file(std::string(test::source_dir()) + "/tests/locked/fixtures/passphrase.age");
  // Checks that the fixture was really read and is armoured, before its result is taken to mean
  // anything.
  ASSERT_TRUE(by_age.starts_with("-----BEGIN AGE ENCRYPTED FILE-----"));
  for (const auto* identity : {&me, &other}) {
    // The crafted file is binary and the fixture is armoured, so both forms are tried with each
    // identity.
    for (const auto& file : {craft({scrypt}, key), by_age}) {
      const auto opened = decrypt(*identity, file);
      ASSERT_FALSE(opened.ok());
      EXPECT_EQ(opened.error().message, kPassphrase);
    }
  }
}

}  // namespace
}  // namespace velmar::locked
