// The PIN rule, its scrypt hash, and the PIN record as the keyring keeps it.
#include <gtest/gtest.h>

#include <vector>

#include "age/base64.hpp"
#include "locked/memory_secret_store.hpp"
#include "locked/pin_record.hpp"

namespace velmar::locked {
namespace {

// Reads the text two digits at a time, so "0001ff" gives the bytes 0, 1, 255. An odd last digit is
// dropped, and a pair that does not begin with a hex digit makes stoi throw.
std::vector<unsigned char> from_hex(std::string_view text) {
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  return out;
}

TEST(PinRecord, PinRuleAllowsFourToEightAsciiDigitsOnly) {
  for (const char* pin : {"0000", "1234", "12345678"}) EXPECT_TRUE(is_valid_pin(pin)) << pin;
  // The last text is four Arabic-Indic digits, eight bytes in UTF-8. Its byte length is within 4
  // to 8, so only a test for ASCII digits refuses it; "12 4" and "1234\n" likewise have an allowed
  // length.
  for (const char* pin : {"", "123", "123456789", "12a4", "12 4", " 1234", "1234\n", "\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4"})
    EXPECT_FALSE(is_valid_pin(pin)) << pin;

  // new_pin_record applies the PIN rule itself, so a caller that skipped is_valid_pin still gets
  // an error and no record.
  const auto refused = new_pin_record("12a4");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, NativeError::Code::InvalidArgument);
  EXPECT_EQ(refused.error().message, "A PIN is 4 to 8 digits");
}

TEST(PinRecord, HashIsScryptOfThePin) {
  // Computed with Python's hashlib.scrypt (OpenSSL), N=32768, r=8, p=1.
  struct Case {
    const char* pin;
    const char* salt;
    const char* hash;
  } cases[] = {
      {"123456", "000102030405060708090a0b0c0d0e0f", "2c96fb20f5af7503bd94936a79d3e5e0a068ee179925f84628b9ca753cb0199d"},
      {"0000", "ffffffffffffffffffffffffffffffff", "b03a32f1ba7e439be42b9bf3d56a568793d78fe8e809600870fcd6e98d49d968"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that no case can pass on bytes left by the one before.
    age::WipedArray<32> out;
    ASSERT_TRUE(pin_hash(c.pin, from_hex(c.salt), out).ok());
    EXPECT_EQ(std::vector<unsigned char>(out.bytes.begin(), out.bytes.end()), from_hex(c.hash)) << c.pin;
  }
}

TEST(PinRecord, FreshRecordsMatchTheirPinOnly) {
  // Two records of one PIN must differ in salt, and through it in hash; equal hashes would show
  // which records share a PIN.
  const auto first = new_pin_record("123456");
  const auto second = new_pin_record("123456");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first->version, 1);
  EXPECT_EQ(first->length, 6);
  EXPECT_EQ(first->failures, 0u);
  EXPECT_EQ(first->lockout_until_ms, 0u);
  EXPECT_FALSE(first->requires_owner_auth);
  // Padded Base64 spends 4 characters on each started group of 3 bytes: a 16-byte salt takes 6
  // groups, 24 characters, and a 32-byte hash takes 11 groups, 44 characters.
  EXPECT_EQ(first->salt.size(), 24u);
  EXPECT_EQ(first->hash.size(), 44u);
  EXPECT_NE(first->salt, second->salt);
  EXPECT_NE(first->hash, second->hash);

  for (const auto& [pin, expected] : std::vector<std::pair<std::string, bool>>{
           {"123456", true}, {"123457", false}, {"12345", false}, {"12345a", false}, {"1234567", false}}) {
    // A wrong PIN is an ok result holding false. That goes for "12345a" too, which breaks the PIN
    // rule: matching reports a miss there, not InvalidArgument.
    const auto matched = pin_matches(*first, pin);
    ASSERT_TRUE(matched.ok()) << pin;
    EXPECT_EQ(*matched, expected) << pin;
  }
}

TEST(PinRecord, StoredHashOfTheWrongSizeNeverMatches) {
  const auto record = *new_pin_record("4321");
  std::vector<unsigned char> hash;
  ASSERT_TRUE(age::append_decoded_base64_padded(hash, record.hash));
  // The right hash with its last byte cut off, or with a byte added after it.
  auto cut = hash, longer = hash;
  // The record keeps its salt and the right PIN is tried, so only the size is wrong: 31 or 33
  // bytes. A comparison over just the shared leading bytes would accept both.
  cut.pop_back();
  longer.push_back(0);
  for (const auto& bytes : {cut, longer}) {
    auto changed = record;
    changed.hash.clear();
    age::append_base64_padded(changed.hash, bytes);
    const auto matched = pin_matches(changed, "4321");
    ASSERT_TRUE(matched.ok());
    EXPECT_FALSE(*matched) << bytes.size() << " bytes";
  }
  // Not canonical Base64: an error, not a miss.
  for (auto field : {&PinRecord::salt, &PinRecord::hash}) {
    // A fresh record for each field leaves the other one readable, so the error can come only from
    // the field that was spoilt.
    auto broken = *new_pin_record("4321");
    // The last group, AB==, carries 12 bits for one byte. B stands for 000001, so the four spare
    // bits are 0001 where the canonical spelling has zeros.
    broken.*field = "AAAAAAAAAAAAAAAAAAAAAB==";  // non-zero leftover bits
    const auto matched = pin_matches(broken, "4321");
    ASSERT_FALSE(matched.ok());
    EXPECT_EQ(matched.error().message, "The locked-files PIN record in the keyring is unreadable");
  }
}

TEST(PinRecord, WrittenAsCompactJsonInFixedKeyOrder) {
  // The values follow the field order of PinRecord. The hash here decodes to only four bytes, yet
  // it is written and read back: its size matters only when a PIN is matched.
  PinRecord record{1, "c2FsdHNhbHRzYWx0c2FsdA==", "aGFzaA==", 6, 3, 1700000000123, true};
  test::MemorySecretStore store;
  ASSERT_TRUE(write_pin(store, record).ok());
  const auto text = store.load(LockedSecret::PinRecord);
  ASSERT_TRUE(text.ok() && text->has_value());
  // Compares the stored text itself, since a round trip through read_pin would not notice a
  // changed key order or added spaces.
  EXPECT_EQ((*text)->view(),
            R"({"version":1,"salt":"c2FsdHNhbHRzYWx0c2FsdA==","hash":"aGFzaA==","length":6,"failures":3,)"
            R"("lockoutUntilMs":1700000000123,"requiresOwnerAuth":true})");
  const auto back = read_pin(store);
  ASSERT_TRUE(back.ok() && back->has_value());
  EXPECT_EQ((*back)->lockout_until_ms, 1700000000123u);
  EXPECT_EQ((*back)->failures, 3u);
  EXPECT_TRUE((*back)->requires_owner_auth);
}

TEST(PinRecord, ReadingRefusesAnythingButTheSevenKeys) {
  // Ends with a comma after five of the seven keys, so most of the bad texts below differ from the
  // good one only in what follows it.
  const std::string head = R"({"version":1,"salt":"AAAAAAAAAAAAAAAAAAAAAA==","hash":"AA==","length":4,"failures":0,)";
  const std::string good = head + R"("lockoutUntilMs":0,"requiresOwnerAuth":false})";
  test::MemorySecretStore store;
  // Replace is needed because one store serves all the texts; CreateOnly would fail from the
  // second on. The store takes the text unparsed, so the refusals come from read_pin.
  const auto read = [&](const std::string& text) {
    EXPECT_TRUE(store.store(LockedSecret::PinRecord, text, locked::StoreMode::Replace).ok());
    return read_pin(store);
  };
  ASSERT_TRUE(read(good).ok());
  // Cutting the good text at "salt" drops its opening brace and version, and a new version goes in
  // front. Any version that fits 8 bits is handed back as it is: 9 passes, while 256 below is
  // refused.
  const auto other_version = read(R"({"version":9,)" + good.substr(good.find("\"salt\"")));
  ASSERT_TRUE(other_version.ok()) << "the version is not checked";
  EXPECT_EQ((*other_version)->version, 9);

  for (const std::string& text : std::vector<std::string>{
           head + R"("lockoutUntilMs":0})",                                              // a key missing
           head + R"("lockoutUntilMs":0,"requiresOwnerAuth":false,"extra":1})",        // an unknown key
           head + R"("lockoutUntilMs":0,"requiresOwnerAuth":false,"failures":1})",     // a repeated key
           head + R"("lockoutUntilMs":-1,"requiresOwnerAuth":false})",                 // negative
           head + R"("lockoutUntilMs":1.5,"requiresOwnerAuth":false})",                // not an integer
           head + R"("lockoutUntilMs":"0","requiresOwnerAuth":false})",                // a string
           head + R"("lockoutUntilMs":0,"requiresOwnerAuth":0})",                      // not a boolean
           R"({"version":256,)" + good.substr(good.find("\"salt\"")),                  // over 8 bits
           good + "x",
           "[]",
           "",
       }) {
    // An empty text is an item that cannot be read, unlike having no item, which is no error. Text
    // after a complete object, as in good + "x", is refused as well.
    const auto refused = read(text);
    ASSERT_FALSE(refused.ok()) << text;
    EXPECT_EQ(refused.error().message, "The locked-files PIN record in the keyring is unreadable") << text;
  }
}

TEST(PinRecord, NoRecordIsNoneAndStoreErrorsPassThrough) {
  test::MemorySecretStore empty;
  // No item gives an ok result around an empty optional, so callers must check both ok() and
  // has_value().
  const auto none = read_pin(empty);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());

  // Built with false, the store acts as if there were no keyring. Its Unsupported code must come
  // through unchanged, or callers would take a lack of keyring for an unreadable record or for no
  // PIN.
  test::MemorySecretStore no_keyring(false);
  const auto read = read_pin(no_keyring);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().code, NativeError::Code::Unsupported);
  const auto written = write_pin(no_keyring, PinRecord{});
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, NativeError::Code::Unsupported);
}

}  // namespace
}  // namespace velmar::locked
