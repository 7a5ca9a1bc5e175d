// Ed25519 against RFC 8032's vectors and python3-cryptography (OpenSSL), and
// the refusals that make verification strict.
#include "trust/ed25519.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "trust/python_peer.hpp"

namespace velmar::trust {
namespace {

using test::array_from_hex;
using test::from_hex;
using test::to_hex;

struct Vector {
  const char* seed;
  const char* public_key;
  const char* message;
  const char* signature;
};

// RFC 8032 section 7.1, tests 1 to 3.
const Vector rfc8032[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe2465"
     "5141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb0"
     "0d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc0"
     "27beceea1ec40a"},
};

TEST(Ed25519, Rfc8032VectorsSignAndVerify) {
  for (const auto& v : rfc8032) {
    SCOPED_TRACE(v.seed);
    const auto key = SigningKey::from_seed(array_from_hex<32>(v.seed));
    ASSERT_TRUE(key);
    EXPECT_EQ(to_hex(key->public_key()), v.public_key);
    const auto message = from_hex(v.message);
    const Signature signature = key->sign(message);
    EXPECT_EQ(to_hex(signature), v.signature);
    EXPECT_TRUE(verify(key->public_key(), message, signature));
    EXPECT_TRUE(valid_key(key->public_key()));
  }
}

// Deterministic signatures: the same seed and message give the same bytes in
// OpenSSL, for random seeds and messages of many lengths.
TEST(Ed25519, SignaturesAreByteEqualToPythonCryptography) {
  std::vector<std::string> args = {
      "-c",
      "import sys\n"
      "from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey\n"
      "from cryptography.hazmat.primitives import serialization as s\n"
      "for pair in sys.argv[1:]:\n"
      "  seed, msg = pair.split(':')\n"
      "  k = Ed25519PrivateKey.from_private_bytes(bytes.fromhex(seed))\n"
      "  pk = k.public_key().public_bytes(s.Encoding.Raw, s.PublicFormat.Raw)\n"
      "  print(pk.hex(), k.sign(bytes.fromhex(msg)).hex())\n"};
  std::vector<std::string> expected;
  for (std::size_t length : {0, 1, 31, 32, 63, 64, 65, 127, 128, 255, 1000, 4096}) {
    Seed seed;
    randombytes_buf(seed.data(), seed.size());
    std::vector<std::uint8_t> message(length);
    randombytes_buf(message.data(), message.size());
    const auto key = SigningKey::from_seed(seed);
    ASSERT_TRUE(key);
    args.push_back(to_hex(seed) + ":" + to_hex(message));
    expected.push_back(to_hex(key->public_key()) + " " + to_hex(key->sign(message)));
  }
  const auto out = test::run_python(args);
  ASSERT_TRUE(out) << "python3-cryptography did not run";
  EXPECT_EQ(test::lines_of(*out), expected);
}

// The order-8 and smaller points a forger would use as a key or as R.
const char* small_order_points[] = {
    "0000000000000000000000000000000000000000000000000000000000000000",  // order 4
    "0100000000000000000000000000000000000000000000000000000000000000",  // the identity
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // order 2
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",  // order 8
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",  // order 8
};

TEST(Ed25519, SmallOrderForgeryIsRefused) {
  // Key and R the identity point, S zero: it "verifies" any message under a
  // cofactored or lax check.
  const auto key = array_from_hex<32>(small_order_points[1]);
  Signature forged{};
  forged[0] = 1;
  for (const std::string message : {"", "enrol this device", "anything at all"}) {
    const std::vector<std::uint8_t> bytes(message.begin(), message.end());
    EXPECT_FALSE(verify(key, bytes, forged)) << message;
  }
  EXPECT_FALSE(valid_key(key));
}

TEST(Ed25519, VerifyRefusesAlteredSignatures) {
  const auto& v = rfc8032[2];
  const auto key = array_from_hex<32>(v.public_key);
  const auto message = from_hex(v.message);
  const auto good = array_from_hex<64>(v.signature);
  ASSERT_TRUE(verify(key, message, good));

  // S + L: the same scalar, not in canonical form.
  static const std::uint8_t order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                         0xa2, 0xde, 0xf9, 0xde, 0x14, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
  Signature non_canonical = good;
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    carry += non_canonical[32 + i] + order[i];
    non_canonical[32 + i] = static_cast<std::uint8_t>(carry);
    carry >>= 8;
  }
  Signature flipped = good;
  flipped[10] ^= 0x01;
  auto other_message = message;
  other_message[0] ^= 0x80;
  Signature small_r = good;
  std::copy_n(array_from_hex<32>(small_order_points[3]).begin(), 32, small_r.begin());

  EXPECT_FALSE(verify(key, message, non_canonical));
  EXPECT_FALSE(verify(key, message, flipped));
  EXPECT_FALSE(verify(key, other_message, good));
  EXPECT_FALSE(verify(key, message, small_r));
}

TEST(Ed25519, ValidKeyIsAPointNotOfSmallOrder) {
  std::array<unsigned char, 32> scratch{};
  for (const char* hex : small_order_points) {
    const auto point = array_from_hex<32>(hex);
    // They are points (adding decompresses them), only of small order.
    ASSERT_EQ(crypto_core_ed25519_add(scratch.data(), point.data(), point.data()), 0) << hex;
    EXPECT_FALSE(valid_key(point)) << hex;
  }
  PublicKey no_point{};
  no_point[0] = 2;  // y = 2 has no x on the curve
  EXPECT_FALSE(valid_key(no_point));

  // y and y + p name the same point, but decoding refuses y >= p, and so
  // does strict verification: only the canonical form is a key.
  for (std::uint8_t y : {3, 4, 5, 18}) {
    SCOPED_TRACE(int{y});
    PublicKey canonical{};
    canonical[0] = y;
    PublicKey plus_p;
    plus_p.fill(0xff);
    plus_p[0] = static_cast<std::uint8_t>(0xed + y);
    plus_p[31] = 0x7f;
    ASSERT_EQ(crypto_core_ed25519_add(scratch.data(), plus_p.data(), plus_p.data()), 0) << "lax decoding takes it";
    EXPECT_TRUE(valid_key(canonical));
    EXPECT_FALSE(valid_key(plus_p));
  }

  // A key plus a torsion point is not of small order: accepted, although it
  // lies outside the prime-order subgroup.
  const auto key = array_from_hex<32>(rfc8032[0].public_key);
  const auto torsion = array_from_hex<32>(small_order_points[4]);
  PublicKey mixed{};
  ASSERT_EQ(crypto_core_ed25519_add(mixed.data(), key.data(), torsion.data()), 0);
  EXPECT_FALSE(crypto_core_ed25519_is_valid_point(mixed.data()));
  EXPECT_TRUE(valid_key(mixed));
}

TEST(Sha256, MatchesFips180) {
  const std::string abc = "abc";
  EXPECT_EQ(to_hex(sha256(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(to_hex(sha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace velmar::trust
