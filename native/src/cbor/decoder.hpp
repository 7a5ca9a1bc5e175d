#pragma once
// The reader of the canonical CBOR subset (see encoder.hpp). Each read starts
// at the position and, on success, moves past what it read; a head in a
// longer form than its value needs is refused as NonCanonical, anything cut
// short, of the wrong major type, indefinite or beyond its limit as
// Malformed. Nothing is allocated: lengths are checked against the input
// before any payload is touched, and strings are borrowed from the input.
//
// Item counts, field order and trailing bytes are the callers' to check:
// they read a fixed layout and compare `at_end()` themselves. After a
// failure the decoder is not used again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cbor/crypto_failure.hpp"
#include "support/result.hpp"

namespace velmar::canonical {

class Decoder {
 public:
  explicit Decoder(std::string_view input) : input_(input) {}

  // One head of major type `major`; its argument (an integer, a length or a
  // count). A string's payload is left unread.
  Result<std::uint64_t, CryptoFailure> value(std::uint8_t major);

  // A byte string of exactly N bytes (16, 32 or 64), copied out.
  template <std::size_t N>
  Result<std::array<unsigned char, N>, CryptoFailure> fixed_bytes();

  // Null (absent) or a 16-byte string (present).
  Result<std::optional<std::array<unsigned char, 16>>, CryptoFailure> optional_fixed_bytes();

  // A valid UTF-8 text string of at most `max` bytes, borrowed.
  Result<std::string_view, CryptoFailure> text(std::size_t max);
  // A byte string of at most `max` bytes, borrowed.
  Result<std::string_view, CryptoFailure> bytes(std::size_t max);

  std::size_t position() const { return position_; }
  bool at_end() const { return position_ == input_.size(); }

 private:
  Result<std::string_view, CryptoFailure> payload(std::uint8_t major, std::size_t max);

  std::string_view input_;
  std::size_t position_ = 0;
};

extern template Result<std::array<unsigned char, 16>, CryptoFailure> Decoder::fixed_bytes<16>();
extern template Result<std::array<unsigned char, 32>, CryptoFailure> Decoder::fixed_bytes<32>();
extern template Result<std::array<unsigned char, 64>, CryptoFailure> Decoder::fixed_bytes<64>();

}  // namespace velmar::canonical
